# The Windows builds as sub-builds, one per width, each configured with its
# mingw-w64 toolchain file (cmake/toolchains/): i686 for the parallel-port
# access of the 32-bit libraries, x86-64 for usbmanager.dll (and the
# parallel-port access again, so that its test program runs under a 64-bit
# wine). What the tests need is left in global properties:
#   KV_WINDOWS_<arch>_DIR       the sub-build's binary folder (programs and DLLs in bin/)
#   KV_WINDOWS_<arch>_MISSING   the compiler when it is not installed: then there is no sub-build
include(ExternalProject)

if(CMAKE_BUILD_TYPE)
  set(kv_windows_build_type ${CMAKE_BUILD_TYPE})
else()
  set(kv_windows_build_type Release)
endif()

foreach(arch x86_64 i686)
  set(compiler ${arch}-w64-mingw32-g++-posix)
  set(dir ${CMAKE_BINARY_DIR}/windows/cross-${arch})
  set_property(GLOBAL PROPERTY KV_WINDOWS_${arch}_DIR ${dir})
  find_program(KV_MINGW_${arch}_CXX ${compiler})
  if(NOT KV_MINGW_${arch}_CXX)
    set_property(GLOBAL PROPERTY KV_WINDOWS_${arch}_MISSING ${compiler})
    message(STATUS "windows: no ${arch} build: ${compiler} not found")
    continue()
  endif()
  ExternalProject_Add(windows_${arch}
    SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}
    BINARY_DIR ${dir}
    CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/toolchains/mingw-w64-${arch}.cmake
               -DCMAKE_BUILD_TYPE=${kv_windows_build_type}
    CMAKE_CACHE_ARGS -DKV_SOURCE_ROOT:PATH=${PROJECT_SOURCE_DIR} -DKV_BUILD_TESTS:BOOL=${KV_BUILD_TESTS}
    BUILD_ALWAYS TRUE
    INSTALL_COMMAND ""
    TEST_COMMAND "")
endforeach()

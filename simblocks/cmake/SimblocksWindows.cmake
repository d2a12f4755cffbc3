# The Windows plug-ins: one sub-build per width with the mingw-w64 cross
# compilers (windows/CMakeLists.txt). A width whose compiler is not
# installed is left out; its tests report Skipped. The sub-builds'
# folders: <build>/simblocks/windows/w64 and .../w32.
include(ExternalProject)

if(CMAKE_BUILD_TYPE)
  set(simblocks_windows_build_type ${CMAKE_BUILD_TYPE})
else()
  set(simblocks_windows_build_type Release)
endif()

foreach(width 64 32)
  simblocks_windows_arch(${width} arch)
  find_program(SIMBLOCKS_MINGW_CC_${width} ${arch}-w64-mingw32-gcc)
  if(NOT SIMBLOCKS_MINGW_CC_${width})
    message(STATUS "simblocks: no ${width}-bit Windows plug-ins: ${arch}-w64-mingw32-gcc not found")
    continue()
  endif()
  set(tests)
  if(KV_BUILD_TESTS)
    set(tests -DSIMBLOCKS_TEST_DIR:PATH=${PROJECT_SOURCE_DIR}/tests/simblocks)
  endif()
  ExternalProject_Add(simblocks_windows_w${width}
    SOURCE_DIR ${SIMBLOCKS_DIR}/windows
    BINARY_DIR ${CMAKE_CURRENT_BINARY_DIR}/windows/w${width}
    CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${SIMBLOCKS_DIR}/cmake/toolchains/mingw-w64-${arch}.cmake
               -DCMAKE_BUILD_TYPE=${simblocks_windows_build_type}
    CMAKE_CACHE_ARGS -DSIMBLOCKS_WIDTH:STRING=${width} ${tests}
    BUILD_ALWAYS TRUE
    INSTALL_COMMAND ""
    TEST_COMMAND "")
endforeach()

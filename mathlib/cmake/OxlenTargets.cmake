# One sub-build per target core of builds.cmake, each configured with its
# toolchain file: the library's static library and combined relocatable
# object, and with the tests the vector runner. What the tests need of each
# is left in global properties:
#   OXLEN_CROSS_BUILDS             the names
#   OXLEN_CROSS_<name>_DIR         the sub-build's binary folder
#   OXLEN_CROSS_<name>_MISSING     the tools of the run that are not installed
#   OXLEN_CROSS_<name>_EXTRA_BOARDS  the further qemu machines that run the
#                                  core's programs (KV_TOOLCHAIN_EXTRA_BOARDS)
#   OXLEN_CROSS_<name>_COMPILER_MISSING  the compiler, when it is not installed:
#                                  then there is no sub-build
include(ExternalProject)

set(OXLEN_TOOLCHAIN_DIR ${PROJECT_SOURCE_DIR}/cmake/toolchains)

# The compiler and emulator that a toolchain file names, looked up on the PATH.
function(oxlen_probe_toolchain file compiler_var emulator_var)
  set(KV_TOOLCHAIN_EXTRA_BOARDS)
  include(${file})
  set(OXLEN_PROBE_EXTRA_BOARDS "${KV_TOOLCHAIN_EXTRA_BOARDS}" PARENT_SCOPE)
  find_program(OXLEN_PROBE_CC_${CMAKE_C_COMPILER} ${CMAKE_C_COMPILER})
  list(GET CMAKE_CROSSCOMPILING_EMULATOR 0 emulator)
  find_program(OXLEN_PROBE_EMULATOR_${emulator} ${emulator})
  set(${compiler_var} ${OXLEN_PROBE_CC_${CMAKE_C_COMPILER}} PARENT_SCOPE)
  set(${emulator_var} ${OXLEN_PROBE_EMULATOR_${emulator}} PARENT_SCOPE)
  set(OXLEN_PROBE_COMPILER_NAME ${CMAKE_C_COMPILER} PARENT_SCOPE)
  set(OXLEN_PROBE_EMULATOR_NAME ${emulator} PARENT_SCOPE)
endfunction()

if(CMAKE_BUILD_TYPE)
  set(oxlen_target_build_type ${CMAKE_BUILD_TYPE})
else()
  set(oxlen_target_build_type Release)
endif()

foreach(name IN LISTS OXLEN_BUILDS)
  set(toolchain ${OXLEN_BUILD_${name}_TOOLCHAIN})
  if(toolchain STREQUAL "NATIVE")
    continue()
  endif()
  set(toolchain ${OXLEN_TOOLCHAIN_DIR}/${toolchain})
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/targets/${name})
  oxlen_probe_toolchain(${toolchain} compiler emulator)
  set(missing)
  if(NOT compiler)
    list(APPEND missing ${OXLEN_PROBE_COMPILER_NAME})
  endif()
  if(NOT emulator)
    list(APPEND missing ${OXLEN_PROBE_EMULATOR_NAME})
  endif()
  set_property(GLOBAL APPEND PROPERTY OXLEN_CROSS_BUILDS ${name})
  set_property(GLOBAL PROPERTY OXLEN_CROSS_${name}_DIR ${dir})
  set_property(GLOBAL PROPERTY OXLEN_CROSS_${name}_MISSING "${missing}")
  set_property(GLOBAL PROPERTY OXLEN_CROSS_${name}_EXTRA_BOARDS "${OXLEN_PROBE_EXTRA_BOARDS}")
  if(NOT compiler)
    set_property(GLOBAL PROPERTY OXLEN_CROSS_${name}_COMPILER_MISSING ${OXLEN_PROBE_COMPILER_NAME})
    message(STATUS "mathlib: no ${name} build: ${OXLEN_PROBE_COMPILER_NAME} not found")
    continue()
  endif()
  set(vectors)
  if(KV_BUILD_TESTS)
    set(vectors -DOXVEC_DIR:PATH=${PROJECT_SOURCE_DIR}/tests/mathlib/vectors)
  endif()
  list(JOIN OXLEN_BUILD_${name}_TAGS "," tags)
  ExternalProject_Add(mathlib_${name}
    SOURCE_DIR ${CMAKE_CURRENT_SOURCE_DIR}/targets
    BINARY_DIR ${dir}
    CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${toolchain} -DCMAKE_BUILD_TYPE=${oxlen_target_build_type}
    CMAKE_CACHE_ARGS -DOXLEN_BUILD_NAME:STRING=${name} -DOXLEN_BUILD_TAGS:STRING=${tags} ${vectors}
    BUILD_ALWAYS TRUE
    INSTALL_COMMAND ""
    TEST_COMMAND "")
endforeach()

# The function library's build rules, shared by the main build and the
# per-core sub-builds (mathlib/targets).
#
# Build tags describe what a build carries. A source file whose name ends in
# _<tag> (before .c), possibly several in a row, is compiled only where the
# build has every one of those tags:
#   flt  the FLT variants (every core with an FPU, and the host builds)
#   sim  the choices of the simulation blocks
#   fpuroot / introot    TELVO_Sqrt from the FPU's root or bit by bit
#   exactdiv / normdiv   TELVO_AtanYX_F32's quotient exact or normalised
#   simd / scalar        RUNDA_FilterFIR four taps at a time (rounded F32 products) or one by one
#   target               the choices of the target cores where the simulation blocks differ
set(OXLEN_KNOWN_TAGS flt sim fpuroot introot exactdiv normdiv simd scalar target)
set(OXLEN_DIR ${CMAKE_CURRENT_LIST_DIR}/..)
cmake_path(NORMAL_PATH OXLEN_DIR)
# ISO C mode turns off the contraction of products and sums into fused
# multiply-adds, which the library asks for on the cores that have them.
set(OXLEN_C_OPTIONS -Wall -Wextra -pedantic -Werror -ffp-contract=fast)

include(${OXLEN_DIR}/sources.cmake)

macro(oxlen_build name toolchain)
  list(APPEND OXLEN_BUILDS ${name})
  set(OXLEN_BUILD_${name}_TOOLCHAIN ${toolchain})
  set(OXLEN_BUILD_${name}_TAGS ${ARGN})
endmacro()
set(OXLEN_BUILDS)
include(${OXLEN_DIR}/builds.cmake)

# The tags a file needs: the known tags at the end of its name.
function(oxlen_source_tags file out_var)
  get_filename_component(stem ${file} NAME_WE)
  set(needs)
  set(stripped TRUE)
  while(stripped)
    set(stripped FALSE)
    foreach(tag IN LISTS OXLEN_KNOWN_TAGS)
      if(stem MATCHES "^(.+)_${tag}$")
        set(stem ${CMAKE_MATCH_1})
        list(PREPEND needs ${tag})
        set(stripped TRUE)
      endif()
    endforeach()
  endwhile()
  set(${out_var} ${needs} PARENT_SCOPE)
endfunction()

# oxlen_filter_sources(<out> TAGS <tags...> FILES <files...>): the files that
# a build with these tags compiles.
function(oxlen_filter_sources out_var)
  cmake_parse_arguments(ARG "" "" "TAGS;FILES" ${ARGN})
  set(selected)
  foreach(file IN LISTS ARG_FILES)
    oxlen_source_tags(${file} needs)
    set(keep TRUE)
    foreach(tag IN LISTS needs)
      if(NOT tag IN_LIST ARG_TAGS)
        set(keep FALSE)
      endif()
    endforeach()
    if(keep)
      list(APPEND selected ${file})
    endif()
  endforeach()
  set(${out_var} ${selected} PARENT_SCOPE)
endfunction()

# oxlen_add_library(<target> TAGS <tags...>): the library as a static library
# of C99 objects for the current compiler.
function(oxlen_add_library name)
  cmake_parse_arguments(ARG "" "" "TAGS" ${ARGN})
  oxlen_filter_sources(sources TAGS ${ARG_TAGS} FILES ${OXLEN_SOURCES})
  list(TRANSFORM sources PREPEND ${OXLEN_DIR}/src/)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${OXLEN_DIR}/include)
  set_target_properties(${name} PROPERTIES C_STANDARD 99 C_STANDARD_REQUIRED ON C_EXTENSIONS OFF)
  target_compile_options(${name} PRIVATE ${OXLEN_C_OPTIONS})
endfunction()

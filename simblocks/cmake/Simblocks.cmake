# The simulation blocks' build rules, shared by the Linux build (the
# plug-ins the tests load) and the Windows sub-builds (windows/).
#
# blocks.cmake lists every block with the widths it is built for;
# simblocks_block_source picks its source file, and the consumer makes one
# plug-in per block and width with its own linker rules.
set(SIMBLOCKS_DIR ${CMAKE_CURRENT_LIST_DIR}/..)
cmake_path(NORMAL_PATH SIMBLOCKS_DIR)

set(SIMBLOCKS_INCLUDE_DIRS ${SIMBLOCKS_DIR}/platform/include ${SIMBLOCKS_DIR}/frame/include)
set(SIMBLOCKS_FRAME_SOURCES
  ${SIMBLOCKS_DIR}/frame/src/sf_callbacks.c
  ${SIMBLOCKS_DIR}/frame/src/sf_entry.c
  ${SIMBLOCKS_DIR}/frame/src/sf_text.c
  ${SIMBLOCKS_DIR}/frame/src/sf_value_checks.c)
set(SIMBLOCKS_C_OPTIONS -Wall -Wextra -pedantic -Werror)

# simblocks_block(<name> <width>...): a block and its widths, 64 and/or 32.
macro(simblocks_block name)
  if("${ARGN}" STREQUAL "")
    message(FATAL_ERROR "simblocks: ${name} has no width")
  endif()
  foreach(width IN ITEMS ${ARGN})
    if(NOT width MATCHES "^(64|32)$")
      message(FATAL_ERROR "simblocks: ${name}: width ${width} is neither 64 nor 32")
    endif()
  endforeach()
  list(APPEND SIMBLOCKS_BLOCKS ${name})
  set(SIMBLOCKS_${name}_WIDTHS ${ARGN})
endmacro()
set(SIMBLOCKS_BLOCKS)
include(${SIMBLOCKS_DIR}/blocks.cmake)

# The source of a block in a width: blocks/<lib>/<name>_w<width>.c where a
# width computes differently, else blocks/<lib>/<name>.c.
function(simblocks_block_source name width out_var)
  string(REGEX MATCH "^[A-Z]+" lib ${name})
  string(TOLOWER ${lib} folder)
  set(base ${SIMBLOCKS_DIR}/blocks/${folder}/${name})
  if(EXISTS ${base}_w${width}.c)
    set(${out_var} ${base}_w${width}.c PARENT_SCOPE)
  elseif(EXISTS ${base}.c)
    set(${out_var} ${base}.c PARENT_SCOPE)
  else()
    message(FATAL_ERROR "simblocks: no source for ${name}: ${base}.c")
  endif()
endfunction()

# simblocks_add_plugin(<target> NAME <block> SOURCE <file> FRAME <object library>
#                      LIBRARY <function library> OUTPUT_DIR <dir> SUFFIX <ext>):
# one plug-in file <dir>/<block><ext>, the consumer adds its link rules.
function(simblocks_add_plugin target)
  cmake_parse_arguments(ARG "" "NAME;SOURCE;FRAME;LIBRARY;OUTPUT_DIR;SUFFIX" "" ${ARGN})
  add_library(${target} MODULE ${ARG_SOURCE} $<TARGET_OBJECTS:${ARG_FRAME}>)
  target_include_directories(${target} PRIVATE ${SIMBLOCKS_INCLUDE_DIRS})
  target_link_libraries(${target} PRIVATE ${ARG_LIBRARY})
  target_compile_options(${target} PRIVATE ${SIMBLOCKS_C_OPTIONS})
  set_target_properties(${target} PROPERTIES
    PREFIX "" SUFFIX ${ARG_SUFFIX} OUTPUT_NAME ${ARG_NAME}
    LIBRARY_OUTPUT_DIRECTORY ${ARG_OUTPUT_DIR}
    C_STANDARD 99 C_STANDARD_REQUIRED ON C_EXTENSIONS OFF C_VISIBILITY_PRESET hidden)
endfunction()

# The frame's objects for one platform (extra sources: that platform's own).
function(simblocks_add_frame target)
  add_library(${target} OBJECT ${SIMBLOCKS_FRAME_SOURCES} ${ARGN})
  target_include_directories(${target} PRIVATE ${SIMBLOCKS_INCLUDE_DIRS})
  target_compile_options(${target} PRIVATE ${SIMBLOCKS_C_OPTIONS})
  set_target_properties(${target} PROPERTIES
    C_STANDARD 99 C_STANDARD_REQUIRED ON C_EXTENSIONS OFF C_VISIBILITY_PRESET hidden POSITION_INDEPENDENT_CODE ON)
endfunction()

# The mingw-w64 target of a Windows width: x86_64 (64) or i686 (32).
function(simblocks_windows_arch width out_var)
  if(width STREQUAL "64")
    set(${out_var} x86_64 PARENT_SCOPE)
  else()
    set(${out_var} i686 PARENT_SCOPE)
  endif()
endfunction()

# The block list for the tests: one line per block, its name and widths.
function(simblocks_write_block_list file)
  set(text "")
  foreach(name IN LISTS SIMBLOCKS_BLOCKS)
    list(JOIN SIMBLOCKS_${name}_WIDTHS " " widths)
    string(APPEND text "${name} ${widths}\n")
  endforeach()
  file(WRITE ${file} "${text}")
endfunction()

# A Linux plug-in (".mexa64") exporting mexFunction alone; the stand-in
# libmx and libmex of the host process give it the platform's calls.
function(simblocks_add_linux_plugin target)
  cmake_parse_arguments(ARG "" "NAME;SOURCE;OUTPUT_DIR" "" ${ARGN})
  simblocks_add_plugin(${target} NAME ${ARG_NAME} SOURCE ${ARG_SOURCE} FRAME simblocks_frame LIBRARY mathlib_sim
    OUTPUT_DIR ${ARG_OUTPUT_DIR} SUFFIX .mexa64)
  target_link_options(${target} PRIVATE -Wl,--version-script=${SIMBLOCKS_DIR}/frame/exports.map -Wl,-Bsymbolic)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${SIMBLOCKS_DIR}/frame/exports.map)
endfunction()

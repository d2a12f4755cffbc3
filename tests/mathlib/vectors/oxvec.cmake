# The vector runner, built for the host in the main tree and for each target
# core in its sub-build (mathlib/targets). Needs mathlib/cmake/Oxlen.cmake.
set(OXVEC_DIR ${CMAKE_CURRENT_LIST_DIR})
include(${OXVEC_DIR}/groups.cmake)

# oxvec_add_runner(<target> LIBRARY <library target> TAGS <tags...> INFO <file>)
# builds the runner with the groups that the tags select, and writes INFO, a
# CMake script that sets OXVEC_RUNNER (the program) and OXVEC_EMULATOR (what
# runs it, empty on the host) for run_vectors.cmake.
function(oxvec_add_runner name)
  cmake_parse_arguments(ARG "" "LIBRARY;INFO" "TAGS" ${ARGN})
  oxlen_filter_sources(groups TAGS ${ARG_TAGS} FILES ${OXVEC_GROUP_FILES})
  set(OXVEC_DECLARATIONS "")
  set(OXVEC_ENTRIES "")
  foreach(file IN LISTS groups)
    get_filename_component(stem ${file} NAME_WE)
    oxlen_source_tags(${file} needs)
    list(JOIN needs "," needs)
    string(APPEND OXVEC_DECLARATIONS "void oxvec_group_${stem}(void);\n")
    string(APPEND OXVEC_ENTRIES "    {\"${stem}\", \"${needs}\", oxvec_group_${stem}},\n")
  endforeach()
  list(JOIN ARG_TAGS "," OXVEC_BUILD_TAGS)
  set(registry ${CMAKE_CURRENT_BINARY_DIR}/${name}_registry.c)
  configure_file(${OXVEC_DIR}/oxvec_registry.c.in ${registry} @ONLY)
  list(TRANSFORM groups PREPEND ${OXVEC_DIR}/)

  if(CMAKE_SYSTEM_NAME STREQUAL "Generic")
    set(platform ${OXVEC_DIR}/platform/semihost.c)
  else()
    set(platform ${OXVEC_DIR}/platform/hosted.c)
  endif()
  add_executable(${name} ${OXVEC_DIR}/oxvec.c ${registry} ${groups} ${platform})
  target_include_directories(${name} PRIVATE ${OXVEC_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARY})
  set_target_properties(${name} PROPERTIES C_STANDARD 99 C_STANDARD_REQUIRED ON C_EXTENSIONS OFF)
  target_compile_options(${name} PRIVATE ${OXLEN_C_OPTIONS})
  if(CMAKE_SYSTEM_NAME STREQUAL "Generic")
    set(script ${OXVEC_DIR}/platform/cortex-m.ld)
    target_link_options(${name} PRIVATE -nostartfiles -T${script} --specs=nano.specs)
    set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${script})
  endif()

  file(GENERATE OUTPUT ${ARG_INFO} CONTENT
"set(OXVEC_RUNNER \"$<TARGET_FILE:${name}>\")
set(OXVEC_EMULATOR \"${CMAKE_CROSSCOMPILING_EMULATOR}\")
")
endfunction()

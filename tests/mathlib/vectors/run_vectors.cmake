# Runs one build's vector runner and, given references, compares the output.
#   cmake -DINFO=<oxvec_info.cmake> -DOUTPUT=<file>
#         [-DREFERENCES=<file>,<file>... -DCOMPARE=<oxvec_compare>] [-DMISSING=<tools>]
#         [-DBOARD=<qemu machine>] -P run_vectors.cmake
# BOARD runs a Cortex-M runner on that machine instead of its toolchain's.
# With MISSING set it only reports the test as skipped.
if(MISSING)
  message("SKIPPED: not installed: ${MISSING}")
  return()
endif()
if(NOT EXISTS "${INFO}")
  message(FATAL_ERROR "no vector runner: ${INFO} does not exist (did the build of this target fail?)")
endif()
include(${INFO})
if(BOARD)
  list(FIND OXVEC_EMULATOR "-M" machine)
  if(machine EQUAL -1)
    message(FATAL_ERROR "BOARD=${BOARD}, but the runner's emulator takes no machine: ${OXVEC_EMULATOR}")
  endif()
  math(EXPR machine "${machine} + 1")
  list(REMOVE_AT OXVEC_EMULATOR ${machine})
  list(INSERT OXVEC_EMULATOR ${machine} ${BOARD})
endif()

execute_process(COMMAND ${OXVEC_EMULATOR} ${OXVEC_RUNNER}
  OUTPUT_FILE ${OUTPUT} ERROR_VARIABLE errors RESULT_VARIABLE status TIMEOUT 600)
if(NOT status STREQUAL "0")
  # The Cortex-M runner exits with 3 when the core takes a fault.
  list(JOIN OXVEC_EMULATOR " " emulator)
  file(STRINGS ${OUTPUT} lines)
  set(last_line "")
  if(lines)
    list(GET lines -1 last_line)
  endif()
  message(FATAL_ERROR "the vector runner failed (exit status ${status}): ${emulator} ${OXVEC_RUNNER}\n"
                      "last line of its output: ${last_line}\n${errors}")
endif()
message("wrote ${OUTPUT}")

if(REFERENCES)
  string(REPLACE "," ";" references "${REFERENCES}")
  execute_process(COMMAND ${COMPARE} ${OUTPUT} ${references} RESULT_VARIABLE status)
  if(NOT status STREQUAL "0")
    message(FATAL_ERROR "${OUTPUT} differs from the reference builds ${REFERENCES}")
  endif()
endif()

# Checks a target core's combined relocatable object: it exists, and it needs
# nothing from outside but the compiler's run-time helpers (no libc, no heap,
# no C++ run time); a build without the flt tag uses no floating point at all.
#   cmake -DINFO=<mathlib_build_info.cmake> [-DMISSING=<tools>] -P check_object.cmake
cmake_minimum_required(VERSION 3.25)
if(MISSING)
  message("SKIPPED: not installed: ${MISSING}")
  return()
endif()
if(NOT EXISTS "${INFO}")
  message(FATAL_ERROR "no library build: ${INFO} does not exist (did the build of this target fail?)")
endif()
include(${INFO})

execute_process(COMMAND ${OXLEN_NM} -u ${OXLEN_OBJECT}
  OUTPUT_VARIABLE undefined ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status STREQUAL "0")
  message(FATAL_ERROR "${OXLEN_NM} cannot read ${OXLEN_OBJECT}: ${errors}")
endif()

# Integer run-time helpers of libgcc, the four functions GCC may emit calls to,
# and the offset table that position-independent code refers to and every
# linker defines itself.
set(allowed "^(_GLOBAL_OFFSET_TABLE_|__aeabi_[a-z0-9_]+|__(clz|ctz|ffs|popcount|clrsb|ashl|ashr|lshr|mul|div|udiv|mod|umod|divmod|udivmod)[a-z0-9]*|memcpy|memmove|memset|memcmp)$")
# Soft-float helpers of the ARM EABI.
set(floating "^__aeabi_(f|d|[iu]2[fd]|[iu]?l2[fd]|cf|cd)")

string(REGEX MATCHALL "[^ \t\r\n]+\r?\n" lines "${undefined}")
set(bad)
set(needed)
foreach(line IN LISTS lines)
  string(STRIP "${line}" symbol)
  list(APPEND needed ${symbol})
  if(NOT symbol MATCHES "${allowed}")
    list(APPEND bad "${symbol} (not a compiler run-time helper)")
  elseif(NOT "flt" IN_LIST OXLEN_BUILD_TAGS AND symbol MATCHES "${floating}")
    list(APPEND bad "${symbol} (floating point in a build without FLT)")
  endif()
endforeach()
list(JOIN needed " " needed)
message("${OXLEN_OBJECT} needs: ${needed}")
if(bad)
  list(JOIN bad "\n  " bad)
  message(FATAL_ERROR "${OXLEN_BUILD_NAME}: the library needs\n  ${bad}")
endif()

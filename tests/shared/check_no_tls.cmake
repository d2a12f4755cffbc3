# A library that hosts load with dlopen carries no thread-local storage: its block would be
# dynamic TLS, whose records the leak checker of the sanitizer build misreads at exit.
#   cmake -DREADELF=readelf -DLIBRARY=libdebugcore.so -P check_no_tls.cmake
execute_process(COMMAND ${READELF} -lW ${LIBRARY} OUTPUT_VARIABLE headers RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${READELF} failed on ${LIBRARY}")
endif()
if(headers MATCHES "\n +TLS ")
  message(FATAL_ERROR "${LIBRARY} has a TLS segment: some thread_local in it")
endif()
message(STATUS "${LIBRARY}: no TLS segment")

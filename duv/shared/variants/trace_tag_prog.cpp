/*
 * Supplies the tag "PROG:" for builds that link this variant.
 */
#include "kv/trace_log.h"

const char* kv::trace_log_tag() noexcept { return "PROG:"; }

#include "kv/trace_log.h"

// The GDB server's own log: its sink lines carry no library tag.
const char* kv::trace_log_tag() noexcept { return ""; }

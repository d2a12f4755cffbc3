// Trace lines of the USB units: written only while the trace log is active.
#pragma once

#include <string_view>

#include "kv/trace_log.h"

namespace kv::usb {

inline void usb_log(std::string_view line) {
  if (debug_log_active()) debug_log(line);
}

}  // namespace kv::usb

// A zero-terminated text for the debug log, and the time stamp of timed
// debug-file names.
#include <ctime>
#include <string>

#include "kv/prog/support/file_helpers.h"
#include "kv/prog/support/log_helpers.h"
#include "kv/trace_log.h"

namespace kv::prog {

void debug_log_text(const char* text) { debug_log(text != nullptr ? text : ""); }

std::string time_stamp_for_file_name() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  char text[32] = {};
  if (::localtime_r(&now, &local) == nullptr ||
      std::strftime(text, sizeof text, "%Y/%m/%d %H:%M:%S", &local) == 0)
    return "0000-00-00-00-00-00";
  return make_file_name_safe(text);
}

}  // namespace kv::prog

// The debug log of this library, with the thread id on every line.
#include <string>

#include "kv/unit_state.h"
#include "kv/usbmanager/shared_units.h"
#include "kv/winapi/module_api.h"

namespace kv::usbmanager {
namespace {

// The sink is borrowed, so its owner must detach it with nullptr before destroying it.
struct DebugLogState {
  DebugLogSink* sink = nullptr;
};

DebugLogState& state() {
  static UnitState<DebugLogState> s;
  return *s;
}

}  // namespace

void attach_debug_log(DebugLogSink* sink) { state().sink = sink; }
bool debug_log_active() { return state().sink != nullptr; }

// Thread id 1234 gives two spaces and then 1234 inside the brackets. An id longer than six digits
// is kept whole.
std::string debug_line_prefix() {
  std::string id = std::to_string(winapi::module_api().current_thread_id());
  if (id.size() < 6) id.insert(0, 6 - id.size(), ' ');
  return "[ThreadID=" + id + "]";
}

void debug_log(std::string_view text) {
  if (!debug_log_active()) return;
  state().sink->write_line(debug_line_prefix() + std::string(text));
}

// The answer is 1 whether or not a sink is attached, so callers never wait.
std::int32_t KVMessageDlg(std::string_view text) {
  debug_log("KVMessageDlg : " + std::string(text));
  return 1;
}

}  // namespace kv::usbmanager

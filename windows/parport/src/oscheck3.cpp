// Windows family and WOW64, asked of kernel32.
#include "kv/parport/oscheck3.h"

#include "kv/parport/port_access_log.h"
#include "kv/unit_state.h"
#include "kv/winapi/windows_api.h"

namespace kv::parport {
namespace {

// The platform id Windows reports for the NT family.
constexpr std::uint32_t kPlatformNt = 2;

struct Oscheck3State {
  bool wow64_asked = false;
  bool wow64 = false;
  bool non_nt_line_written = false;
};

Oscheck3State& state() {
  static UnitState<Oscheck3State> s;
  return *s;
}

}  // namespace

// Only a definite answer is remembered. When the query gives none, the result is false for this
// call and the next call asks again.
bool is_wow64_process() {
  Oscheck3State& s = state();
  if (s.wow64_asked) return s.wow64;
  const std::optional<bool> answer = winapi::windows_api().ask_wow64_process();
  if (!answer) return false;
  s.wow64_asked = true;
  s.wow64 = *answer;
  return s.wow64;
}

// The platform is queried on each call, but the status line is written only on the first non-NT
// answer.
bool is_windows_nt() {
  if (winapi::windows_api().platform_id() == kPlatformNt) return true;
  Oscheck3State& s = state();
  if (!s.non_nt_line_written) {
    s.non_nt_line_written = true;
    port_access_log().status_line("Windows 3.1x/95 detected.");
  }
  return false;
}

}  // namespace kv::parport

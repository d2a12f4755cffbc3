// The halt request and the wait for a run of target code to end.
#include "kv/arm/arm_dispatch.h"
#include "kv/host_services.h"
#include "kv/prog/arm/debug_entry.h"
#include "kv/prog/command_halt.h"
#include "kv/prog/status_output.h"
#include "kv/time_base.h"
#include "kv/trace_log.h"

namespace kv::prog {

bool test_for_freeze_checked() { return arm::arm_go_to_background(); }

// A user's abort is seen again on every ask (the request stays pending), so
// the second ask tells an abort from a halt.
void WAIT_FOR_FREEZE_OR_KEY_DELAY(std::uint32_t grace_ms) {
  DebugLogScope scope("WAIT_FOR_FREEZE_OR_KEY_DELAY");
  const std::int64_t grace = grace_ms >> 1;
  while (!key_pressed() && !arm::arm_test_for_freeze()) clock().idle(0);
  if (!key_pressed()) return;
  const std::int64_t noted = get_time_microseconds();
  delay_ms(10);
  write_status_line(" Cancelling ...");
  debug_log("CANCELLED");
  while (!arm::arm_test_for_freeze() && (get_time_microseconds() - noted) / 1000 < grace) delay_ms(1);
}

}  // namespace kv::prog

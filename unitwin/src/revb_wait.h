// The cable's waits: each counts HS_ERROR down from handshake_reload, so a
// wait that runs out leaves the link failed.
#pragma once

#include <cstdint>

#include "kv/unitwin/cable_link.h"

namespace kv::unitwin::revb_detail {

// One count: quick at first, then 10 us per count in the middle range.
void wait_step();

// Polls `done` until it holds (true) or the counter runs out (false), one
// count per `polls_per_step` polls.
template <typename Done>
bool counted_wait(Done&& done, std::uint16_t polls_per_step) {
  set_HS_ERROR(handshake_reload());
  std::uint16_t polls = 0;
  while (!done()) {
    if (HS_ERROR() == 0) return false;
    if (++polls < polls_per_step) continue;
    polls = 0;
    wait_step();
  }
  return true;
}

}  // namespace kv::unitwin::revb_detail

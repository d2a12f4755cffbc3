/*
 * Keeps one 16-bit delay count as unit state, starting at kLoadIoDelayCount and stored exactly as
 * the setter receives it.
 */
#include "kv/unitwin/io_delay.h"

#include "kv/unit_state.h"

namespace kv::unitwin {
namespace {

struct IoDelayState {
  std::uint16_t count = kLoadIoDelayCount;
};

IoDelayState& state() {
  static UnitState<IoDelayState> s;
  return *s;
}

}  // namespace

std::uint16_t io_delay_count() { return state().count; }
void set_io_delay_count(std::uint16_t count) { state().count = count; }

}  // namespace kv::unitwin

// The cable's register state, shared by its source files only.
#pragma once

#include <cstdint>

#include "kv/unitwin/revb_cable.h"

namespace kv::unitwin::revb_detail {

struct RevBState {
  CableRegisters registers;
  std::uint8_t data_shadow = 0;
  bool data_shadow_valid = false;
  std::uint8_t control_shadow = 0;
  bool control_shadow_valid = false;
  std::uint16_t inner_count = kOpenInnerCount;
  bool slow_io = true;
};

RevBState& revb_state();
// A newly opened port: its registers, nothing written to them yet.
void set_cable_registers(const CableRegisters& registers);

}  // namespace kv::unitwin::revb_detail

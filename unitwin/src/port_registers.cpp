// The cable's registers: raw port access, or the port driver's card access
// behind shadows of the registers it cannot read back.
#include "kv/transport/paradrv.h"
#include "kv/unit_state.h"
#include "kv/unitwin/cable_link.h"
#include "kv/unitwin/lpt_port.h"
#include "kv/unitwin/revb_cable.h"
#include "revb_state.h"

using kv::transport::parallel_port_read;
using kv::transport::parallel_port_write;

namespace kv::unitwin {
namespace revb_detail {

RevBState& revb_state() {
  static UnitState<RevBState> s;
  return *s;
}

// The shadows describe the old register set, so they are invalidated with it; otherwise an
// emulated read could return a value written to another port.
void set_cable_registers(const CableRegisters& registers) {
  auto& s = revb_state();
  s.registers = registers;
  s.data_shadow_valid = false;
  s.control_shadow_valid = false;
}

}  // namespace revb_detail

namespace {

using revb_detail::revb_state;

// What an emulated data or control register reads as until its first write.
constexpr std::uint8_t kUnwrittenRegister = 255;
// The card reports its busy line as the port's status register would not.
constexpr std::uint8_t kCardStatusInversion = 0x80;

// Guards both directions: below the lowest register, or with other hardware current, reads give 0
// and writes are dropped.
bool reaches_cable(std::uint16_t address) {
  return address >= kLowestPortRegister && current_hardware_type() == KVhardware_type::KVParallelBDMCable;
}

}  // namespace

const CableRegisters& cable_registers() { return revb_state().registers; }

// With emulated registers only the status read goes to the card, with bit 7 flipped: 0x7F comes
// back as 0xFF. Data and control come from their shadows, and any other address reads 0.
std::uint8_t read_port_register(std::uint16_t address) {
  if (!reaches_cable(address)) return 0;
  const auto& s = revb_state();
  if (!s.registers.emulated) return lpt_read(address);
  if (address == s.registers.data) return s.data_shadow_valid ? s.data_shadow : kUnwrittenRegister;
  if (address == s.registers.status) return parallel_port_read(address) ^ kCardStatusInversion;
  if (address == s.registers.control) return s.control_shadow_valid ? s.control_shadow : kUnwrittenRegister;
  return 0;
}

// With emulated registers a data write goes to both shadow and card, while a control write is only
// remembered in its shadow. A write to the status or another address has no effect.
void write_port_register(std::uint16_t address, std::uint8_t value) {
  if (!reaches_cable(address)) return;
  auto& s = revb_state();
  if (!s.registers.emulated) {
    lpt_write(address, value);
  } else if (address == s.registers.data) {
    s.data_shadow = value;
    s.data_shadow_valid = true;
    parallel_port_write(address, value);
  } else if (address == s.registers.control) {
    s.control_shadow = value;
    s.control_shadow_valid = true;
  }
}

std::uint16_t handshake_inner_count() { return revb_state().inner_count; }
void set_handshake_inner_count(std::uint16_t count) { revb_state().inner_count = count; }
bool slow_io() { return revb_state().slow_io; }
void set_slow_io(bool on) { revb_state().slow_io = on; }

}  // namespace kv::unitwin

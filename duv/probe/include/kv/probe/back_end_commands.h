// The probe commands of the ARM back end: the sub-commands it sends after the
// control escape, mostly through its shift-packet sink, and their arguments.
// The back end asks for the command bytes here and spells none itself.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace kv::probe {

enum class ProbeCommand : std::uint8_t {
  swd_shift_packet = 0x04,
  jtag_shift_packet = 0x05,
  preset_table = 0x10,        // TDI, TMS and bit count per slot
  preset_table_short = 0x11,  // TMS and bit count per slot
  swd_connect = 0x12,
  block_read = 0x17,
  block_write = 0x19,
  run_mode = 0x1E,
  timed_read_pair = 0x70,  // one word read twice, a number of probe time units apart
  close = 0x33,
};

// Arguments of swd_connect: the Cypress acquire sequences on port 4 (then the
// power-on-reset flag) and port 5; port 4's alone re-acquires after an erase.
inline constexpr std::uint8_t kCypressAcquirePort4 = 0x44;
inline constexpr std::uint8_t kCypressAcquirePort5 = 0x55;

// Arguments of run_mode: how the probe starts the core.
enum class ProbeRunMode : std::uint8_t {
  boot_rom = 0x00,
  quick_halt = 0x01,
  early_start = 0x02,
  boot_rom_yarven = 0x12,
};

// The control escape, the sub-command and `arguments`.
std::vector<std::uint8_t> probe_command(ProbeCommand command,
                                        std::initializer_list<std::uint8_t> arguments = {});
// The control escape and the sub-command alone, for a command built in place.
std::array<std::uint8_t, 2> probe_command_prefix(ProbeCommand command);
// Tells the probe of a programmer line that the session ends (no reply).
void send_probe_close_command();

}  // namespace kv::probe

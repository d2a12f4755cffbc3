// Which watchpoint stopped a Cortex-M core, for the stop reply: GDB shows
// the old and new value only when the reply names the watched address.
#pragma once

#include <cstdint>
#include <string>

namespace kv::gdbserver {

bool current_core_is_cortex_m();

// The Z types 2, 3 and 4 (write, read, access) at their first address.
void note_watchpoint(std::int64_t type, std::uint32_t address, std::uint32_t length);
void forget_watchpoint(std::int64_t type, std::uint32_t address);

// "watch:", "rwatch:" or "awatch:" + address + ";" when the current core is
// a Cortex-M halted by its DWT (the debug-event flag is cleared), else "".
std::string watch_stop_field();

}  // namespace kv::gdbserver

// The register packets g, G, p and P of the current core, in the layout of
// the target description the server handed out.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "kv/gdbserver/register_slots.h"

namespace kv::gdbserver {

// The g packet's registers for the current core and its FPU flag.
std::vector<RegisterSlot> current_register_layout();

// "g": the register file as lower-case hex, or "E04".
std::string read_all_registers();
// "G hex": "OK", or "E05" before any write when the data does not fill the layout.
std::string write_all_registers(std::string_view payload);
// "p regno": the register's bytes, or "E04".
std::string read_register(std::string_view payload);
// "P regno=value": "OK" or "E05".
std::string write_register(std::string_view payload);

}  // namespace kv::gdbserver

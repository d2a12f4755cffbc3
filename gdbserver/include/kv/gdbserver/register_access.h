// Reading and writing one register slot through the session library, with
// the value as the packets carry it (lower-case hex in the slot's byte order).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "kv/gdbserver/register_slots.h"

namespace kv::gdbserver {

// The slot's bytes as hex; nothing when the library refuses the read.
std::optional<std::string> read_register_slot(const RegisterSlot& slot);

enum class RegisterWrite { done, bad_value, refused };
// `value` in the form the slot takes (see register_slots.h).
RegisterWrite write_register_slot(const RegisterSlot& slot, std::string_view value);
// The digits one slot takes in a G packet.
std::size_t register_digits(const RegisterSlot& slot);

}  // namespace kv::gdbserver

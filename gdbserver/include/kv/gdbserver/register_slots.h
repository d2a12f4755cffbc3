// Where a register of the client's numbering lives in the session library,
// per kind of core, and the order of the g and G packets. The layouts match
// the target descriptions the server hands out.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "kv/gdbserver/core_kind.h"

namespace kv::gdbserver {

enum class RegisterAccess {
  plain,            // get_register / set_register
  wide,             // the 64-bit register record
  vector_elements,  // the vector record's 32 elements of 16 bits
  vector_bit0,      // bit 0 of each of the 32 elements, one byte each
  byte_of_word,     // one byte of a 32-bit register
};

struct RegisterSlot {
  RegisterAccess access = RegisterAccess::plain;
  std::uint32_t number = 0;  // the session library's
  unsigned size = 4;         // bytes in the packet
  bool big_endian = false;
  unsigned byte_index = 0;  // for byte_of_word
};

// The g packet's registers, in order.
std::vector<RegisterSlot> register_file_layout(CoreKind kind, bool has_fpu);
// The slot of p/P number `remote`, nothing for a number the core does not serve.
std::optional<RegisterSlot> register_slot(CoreKind kind, std::uint64_t remote);

}  // namespace kv::gdbserver

// 32-bit words and small blocks of target memory through the session
// library, with its status word turned into a result.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kv::gdbserver {

std::optional<std::uint32_t> read_target_word(std::uint32_t address);
bool write_target_word(std::uint32_t address, std::uint32_t value);
// `count` bytes read with 32-bit accesses; nothing when the read fails.
std::optional<std::string> read_target_bytes(std::uint32_t address, std::uint32_t count);

}  // namespace kv::gdbserver

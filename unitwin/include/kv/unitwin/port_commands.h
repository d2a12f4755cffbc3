// The port count query's command channel: a class code 1..9 gives the
// class's count after an enumeration; 200..208 select a probe profile; a
// host that binds only by number hands over a local network address one
// character at a time: 0x20000000 (empty), 0x20000100 + each character
// code, then 0x20000200 (bind). Any other code enumerates and gives 0.
#pragma once

#include <cstdint>
#include <string_view>

namespace kv::unitwin {

inline constexpr std::uint32_t kClearAddressCode = 0x20000000;
inline constexpr std::uint32_t kAddressCharacterCode = 0x20000100;
inline constexpr std::uint32_t kBindAddressCode = 0x20000200;

std::int32_t port_count_or_command(std::uint32_t code);

// Binds the network transport to a local address (its first 255
// characters), or to any local address when that one cannot be bound.
void set_local_address(std::string_view address);

}  // namespace kv::unitwin

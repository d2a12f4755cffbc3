// Where a running algorithm's header starts: directly after the table key
// in the code image of its algorithm file.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "kv/prog/object_image.h"

namespace kv::prog {

// "3{.,OB7*"
inline constexpr std::array<std::uint8_t, 8> kTableKey = {0x33, 0x7B, 0x2E, 0x2C, 0x4F, 0x42, 0x37, 0x2A};

// Finds the first table key in a byte stream fed in order; a key never spans
// an address gap.
class TableKeyMatcher {
 public:
  // True once the key is complete; `after` is then the address past its last byte.
  bool feed(std::uint32_t address, std::uint8_t value);
  std::uint32_t after() const { return after_; }

 private:
  std::size_t matched_ = 0;
  std::uint32_t expected_address_ = 0;
  std::uint32_t after_ = 0;
};

// Loads the S-record file at `path` through the load front end (the core's
// object records, not the stored image) and searches its bytes, moved
// through `moves`. False with address 0 when the file does not load or
// carries no key.
bool find_marker_in_image(std::string_view path, const MoveTable& moves, std::int32_t& address);

}  // namespace kv::prog

// What the memory commands share: addresses in the digits the target needs,
// and the memory cache enabled and fresh for the length of one command.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "kv/engine/memory_cache_flags.h"
#include "kv/gui_decl.h"
#include "kv/kstring.h"

namespace kv::command {

// The last address_digits digits of the eight-digit form.
inline std::string address_text(std::uint32_t address) {
  const std::string hex = hex_long(address).str();
  return hex.substr(hex.size() - static_cast<std::size_t>(address_digit_count()));
}

struct AddressRange {
  std::uint32_t start;
  std::uint32_t end;
};
// Words 2 and 3 as a range (start not above end, both not above the highest
// target address, compared unsigned), or none after the message that refuses it.
std::optional<AddressRange> address_range_of_words();

// Reads fresh bytes through the cache, and leaves its enabled flag as it was
// however the command ends.
class FreshCacheStretch {
 public:
  FreshCacheStretch() : was_enabled_(engine::cache_enabled_flag()) { engine::set_cache_enabled_flag(true); }
  ~FreshCacheStretch() { engine::set_cache_enabled_flag(was_enabled_); }
  FreshCacheStretch(const FreshCacheStretch&) = delete;
  FreshCacheStretch& operator=(const FreshCacheStretch&) = delete;

 private:
  bool was_enabled_;
};

}  // namespace kv::command

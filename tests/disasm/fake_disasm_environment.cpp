/*
 * Stores and reads target memory one byte at a time, so the byte order is applied in the same way
 * on both sides and a value comes back as it was put. Longer writes end in put_byte and longer
 * reads in byte_at, which share one sparse map. The remaining queries answer from public fields
 * that a test fills in beforehand.
 */
#include "fake_disasm_environment.h"

#include <cstdio>

namespace kv::disasm::testing {

void FakeDisasmEnvironment::put_word(std::uint32_t address, std::uint16_t value) {
  const auto high = static_cast<std::uint8_t>(value >> 8);
  const auto low = static_cast<std::uint8_t>(value);
  put_byte(address, big_endian ? high : low);
  put_byte(address + 1u, big_endian ? low : high);
}

void FakeDisasmEnvironment::put_long(std::uint32_t address, std::uint32_t value) {
  for (unsigned i = 0; i < 4; ++i) {
    const unsigned shift = big_endian ? 8 * (3 - i) : 8 * i;
    put_byte(address + i, static_cast<std::uint8_t>(value >> shift));
  }
}

void FakeDisasmEnvironment::put_code(std::uint32_t address, const std::vector<std::uint32_t>& words) {
  for (const std::uint32_t word : words) {
    put_long(address, word);
    address += 4u;
  }
}

// Looks up without inserting, so reading an address nobody wrote gives 0 and leaves the map
// unchanged.
std::uint8_t FakeDisasmEnvironment::byte_at(std::uint32_t address) const {
  const auto found = memory_.find(address);
  return found == memory_.end() ? 0 : found->second;
}

std::uint16_t FakeDisasmEnvironment::cached_read_word(std::uint32_t address) {
  const std::uint16_t first = byte_at(address);
  const std::uint16_t second = byte_at(address + 1u);
  return static_cast<std::uint16_t>(big_endian ? (first << 8) | second : (second << 8) | first);
}

// In little-endian order 0xE12FFF1E lies as 1E FF 2F E1: the halves read as 0xFF1E and 0xE12F, and
// the second becomes the upper one.
std::uint32_t FakeDisasmEnvironment::cached_read_long(std::uint32_t address) {
  const std::uint32_t first = cached_read_word(address);
  const std::uint32_t second = cached_read_word(address + 2u);
  return big_endian ? (first << 16) | second : (second << 16) | first;
}

// Slot 0 of the table is never returned; a core outside 1 to 10 counts as having no breakpoints.
std::uint8_t FakeDisasmEnvironment::breakpoint_counts(int core) {
  return (core >= 1 && core <= 10) ? counts[static_cast<std::size_t>(core)] : 0;
}

std::string FakeDisasmEnvironment::get_symbol_name_at_address(std::uint32_t address) {
  const auto found = symbols.find(address);
  if (found != symbols.end()) return found->second;
  // Eight digits and the terminator fill the buffer exactly.
  char digits[9];
  std::snprintf(digits, sizeof digits, "%08X", address);
  return digits;
}

}  // namespace kv::disasm::testing

/*
 * Stores words high byte first and lays a version text, zero-padded or cut to four characters,
 * beside its page's checksum.
 */
#include "kvemu/probe/probe_memory.h"

namespace kvemu {

void ProbeMemory::write_word(std::uint16_t address, std::uint16_t value) {
  write(address, static_cast<std::uint8_t>(value >> 8));
  write(static_cast<std::uint16_t>(address + 1), static_cast<std::uint8_t>(value));
}

void ProbeMemory::put_version_block(std::uint16_t address, std::string_view version, std::uint16_t checksum) {
  for (std::size_t i = 0; i < 4; ++i)
    write(static_cast<std::uint16_t>(address + i),
          i < version.size() ? static_cast<std::uint8_t>(version[i]) : 0);
  // The mask finds the page: 0x4058 gives 0x4000, so its checksum goes to 0x7FFE.
  write_word(static_cast<std::uint16_t>((address & 0xC000) + 0x3FFE), checksum);
}

}  // namespace kvemu

// The probe's own memory as escape-4 reads see it: 64 KiB, erased to 0xFF,
// holding the firmware's version blocks.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace kvemu {

inline constexpr std::uint32_t kProbeMemorySize = 0x10000;
inline constexpr std::uint16_t kVersionBlockAddress = 0x4058;
inline constexpr std::uint16_t kUpperVersionBlockAddress = 0xC058;

class ProbeMemory {
 public:
  ProbeMemory() { bytes_.fill(0xFF); }
  std::uint8_t read(std::uint16_t address) const { return bytes_[address]; }
  void write(std::uint16_t address, std::uint8_t value) { bytes_[address] = value; }
  void write_word(std::uint16_t address, std::uint16_t value);
  // A version block: the four characters "M.mm" and the block's checksum
  // word at offset 0x3FFE of its 16 KiB page (0xFFFF: no checksum).
  void put_version_block(std::uint16_t address, std::string_view version, std::uint16_t checksum);

 private:
  std::array<std::uint8_t, kProbeMemorySize> bytes_{};
};

}  // namespace kvemu

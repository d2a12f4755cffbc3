// The CRC-16 that VC compares: polynomial 0x1021, no reflection, no final
// XOR, each byte fed in after the table step (the augmented form; two more
// zero bytes give the XMODEM value). The same table sits in the routine that
// computes the device side in target RAM.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace kv::prog::program {

const std::array<std::uint16_t, 256>& crc16_table();
std::uint16_t crc16_update(std::uint16_t crc, std::uint8_t byte);
std::uint16_t crc16(std::span<const std::uint8_t> bytes, std::uint16_t initial = 0);

// The routine in target memory order: Thumb code at 0 (r0 the CRC in and
// out, r4 the address, the count in r5 for a classic algorithm, where it
// ends on a breakpoint, or in r7 for a running one, where it returns), the
// mask 0xFFFF at 0x20 and the table at 0x24.
inline constexpr std::size_t kCrcRoutineBytes = 548;
std::array<std::uint8_t, kCrcRoutineBytes> crc_routine_image(bool running_algorithm);

}  // namespace kv::prog::program

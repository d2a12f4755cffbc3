#include "kv/prog/program/crc16.h"

namespace kv::prog::program {
namespace {

constexpr std::array<std::uint16_t, 256> make_table() {
  std::array<std::uint16_t, 256> table{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t value = i << 8;
    for (int bit = 0; bit < 8; ++bit) value = (value & 0x8000) != 0 ? (value << 1) ^ 0x1021 : value << 1;
    table[i] = static_cast<std::uint16_t>(value);
  }
  return table;
}

constexpr std::array<std::uint16_t, 256> kTable = make_table();

// Thumb-1 code, so that every Cortex-M core runs it. The two variants
// differ in the count register (r5 or r7) and the last instruction.
constexpr std::size_t kCodeHalfwords = 16;
constexpr std::array<std::uint16_t, kCodeHalfwords> code(bool running) {
  const auto count = static_cast<std::uint16_t>((running ? 7 : 5) << 8);
  return {
      0x4B07,                                                 // ldr   r3, mask
      0xA208,                                                 // adr   r2, table
      static_cast<std::uint16_t>(0x2800 | count),             // cmp   count, #0
      0xD00A,                                                 // beq   done
      0x0A01,                                                 // loop: lsrs r1, r0, #8
      0x0049,                                                 // lsls  r1, r1, #1
      0x5A51,                                                 // ldrh  r1, [r2, r1]
      0x0200,                                                 // lsls  r0, r0, #8
      0x4018,                                                 // ands  r0, r3
      0x4048,                                                 // eors  r0, r1
      0x7821,                                                 // ldrb  r1, [r4]
      0x4048,                                                 // eors  r0, r1
      0x3401,                                                 // adds  r4, #1
      static_cast<std::uint16_t>(0x3801 | count),             // subs  count, #1
      0xD1F4,                                                 // bne   loop
      static_cast<std::uint16_t>(running ? 0x4770 : 0xBE00),  // done: bx lr, or bkpt #0
  };
}

constexpr std::size_t kMaskOffset = 0x20;
constexpr std::size_t kTableOffset = 0x24;

}  // namespace

const std::array<std::uint16_t, 256>& crc16_table() { return kTable; }

std::uint16_t crc16_update(std::uint16_t crc, std::uint8_t byte) {
  return static_cast<std::uint16_t>(kTable[crc >> 8] ^ ((crc << 8) & 0xFFFF) ^ byte);
}

std::uint16_t crc16(std::span<const std::uint8_t> bytes, std::uint16_t initial) {
  std::uint16_t crc = initial;
  for (std::uint8_t byte : bytes) crc = crc16_update(crc, byte);
  return crc;
}

std::array<std::uint8_t, kCrcRoutineBytes> crc_routine_image(bool running_algorithm) {
  std::array<std::uint8_t, kCrcRoutineBytes> image{};
  auto put16 = [&](std::size_t at, std::uint16_t value) {
    image[at] = static_cast<std::uint8_t>(value);
    image[at + 1] = static_cast<std::uint8_t>(value >> 8);
  };
  const auto instructions = code(running_algorithm);
  for (std::size_t i = 0; i < kCodeHalfwords; ++i) put16(2 * i, instructions[i]);
  put16(kMaskOffset, 0xFFFF);
  for (std::size_t i = 0; i < kTable.size(); ++i) put16(kTableOffset + 2 * i, kTable[i]);
  return image;
}

}  // namespace kv::prog::program

/*
 * Maps the client's register numbers to slots that say how a register is reached, how many bytes
 * it has and in which byte order it is written. register_slot resolves a single remote number and
 * yields nullopt for one it does not map, while register_file_layout lists the slots of the whole
 * register file in a fixed order. Slots hold the library's number, which on arm32 can differ from
 * the remote one: xPSR is remote 25 but register 16.
 */
#include "kv/gdbserver/register_slots.h"

namespace kv::gdbserver {
namespace {

constexpr std::uint64_t kHighestArmNumber = 100;
// The 32-bit ARM core: xPSR, MSP, PSP follow r0..r15 as 16..18, and the four
// one-byte special registers share register 20, PRIMASK in its low byte.
constexpr std::uint32_t kFirstSystemNumber = 25;
constexpr std::uint32_t kFirstSpecialByte = 28;
constexpr std::uint32_t kSpecialBytesRegister = 20;
constexpr std::uint32_t kFpscr = 33;
constexpr std::uint32_t kFirstSingle = 64;
constexpr std::uint32_t kLastSingle = 95;
constexpr std::uint32_t kArmv8Registers = 34;

constexpr std::uint32_t kVectorFirstHalfGroup = 1000;
constexpr std::uint32_t kVectorHalfGroupStep = 200;
constexpr std::uint32_t kVectorHalfGroups = 9;
constexpr std::uint32_t kVectorFirstWide = 3200;
constexpr std::uint32_t kVectorLastWide = 3207;
constexpr std::uint32_t kVectorBit0 = 3208;
// 32 elements of 2 bytes each, as in the vector record of the register access code.
constexpr unsigned kVectorRecordBytes = 64;

// Both ends belong to the range.
bool in(std::uint64_t value, std::uint64_t first, std::uint64_t last) {
  return value >= first && value <= last;
}

RegisterSlot plain(std::uint32_t number, unsigned size = 4, bool big_endian = false) {
  return {RegisterAccess::plain, number, size, big_endian, 0};
}

bool vector_word_register(std::uint64_t n) { return n <= 33 || in(n, 3000, 3004) || in(n, 3010, 3017); }

// Nine groups of 32 registers start 200 apart: 1000 to 1031, 1200 to 1231, and so on up to 2600 to
// 2631. Numbers in the gaps do not match.
bool vector_half_register(std::uint64_t n) {
  for (std::uint32_t group = 0; group < kVectorHalfGroups; ++group) {
    const std::uint32_t first = kVectorFirstHalfGroup + group * kVectorHalfGroupStep;
    if (in(n, first, first + 31)) return true;
  }
  return false;
}

std::optional<RegisterSlot> vector_slot(std::uint64_t n) {
  // The tests below use the full 64-bit n, because the cast drops the upper bits and would turn
  // 0x100000000 into register 0.
  const auto number = static_cast<std::uint32_t>(n);
  if (vector_word_register(n) || n == 40 || n == 41) return plain(number, 4, true);
  if (vector_half_register(n)) return plain(number, 2, true);
  if (in(n, kVectorFirstWide, kVectorLastWide))
    return RegisterSlot{RegisterAccess::vector_elements, number, kVectorRecordBytes, true, 0};
  if (n == kVectorBit0) return RegisterSlot{RegisterAccess::vector_bit0, number, kVectorRecordBytes, true, 0};
  return std::nullopt;
}

std::optional<RegisterSlot> arm32_slot(std::uint64_t n) {
  const auto number = static_cast<std::uint32_t>(n);
  if (n <= 15 || n == kFpscr || in(n, kFirstSingle, kLastSingle)) return plain(number);
  // Remote 25, 26 and 27 become registers 16, 17 and 18.
  if (in(n, kFirstSystemNumber, kFirstSpecialByte - 1)) return plain(number - kFirstSystemNumber + 16);
  // Remote 28 to 31 select bytes 0 to 3 of the shared register, so a write to one of them has to
  // preserve its neighbours.
  if (in(n, kFirstSpecialByte, kFirstSpecialByte + 3))
    return RegisterSlot{RegisterAccess::byte_of_word, kSpecialBytesRegister, 1, false,
                        number - kFirstSpecialByte};
  return std::nullopt;
}

}  // namespace

std::vector<RegisterSlot> register_file_layout(CoreKind kind, bool has_fpu) {
  std::vector<RegisterSlot> layout;
  switch (kind) {
    case CoreKind::vector:
      // These three loops cover the same numbers as vector_word_register, 47 registers in all; a
      // change to one needs the same change in the other.
      for (std::uint32_t n = 0; n <= 33; ++n) layout.push_back(plain(n, 4, true));
      for (std::uint32_t n = 3000; n <= 3004; ++n) layout.push_back(plain(n, 4, true));
      for (std::uint32_t n = 3010; n <= 3017; ++n) layout.push_back(plain(n, 4, true));
      break;
    case CoreKind::armv8:
      for (std::uint32_t n = 0; n < kArmv8Registers; ++n)
        layout.push_back({RegisterAccess::wide, n, 8, false, 0});
      break;
    case CoreKind::arm32:
      for (std::uint32_t n = 0; n <= 18; ++n) layout.push_back(plain(n));
      // Here the four special bytes travel together as one 4-byte word, although register_slot
      // hands them out singly.
      layout.push_back(plain(kSpecialBytesRegister));
      // Leaves the switch with 20 slots; an FPU adds 33 more, FPSCR and the 32 singles.
      if (!has_fpu) break;
      layout.push_back(plain(kFpscr));
      for (std::uint32_t n = kFirstSingle; n <= kLastSingle; ++n) layout.push_back(plain(n));
      break;
  }
  return layout;
}

std::optional<RegisterSlot> register_slot(CoreKind kind, std::uint64_t remote) {
  if (kind == CoreKind::vector) return vector_slot(remote);
  // Applied before the number is narrowed to 32 bits. On armv8 each number up to this limit gets a
  // slot, including those above the 34 in the layout.
  if (remote > kHighestArmNumber) return std::nullopt;
  if (kind == CoreKind::armv8)
    return RegisterSlot{RegisterAccess::wide, static_cast<std::uint32_t>(remote), 8, false, 0};
  return arm32_slot(remote);
}

}  // namespace kv::gdbserver

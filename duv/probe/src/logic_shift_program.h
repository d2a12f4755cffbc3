// One logic shift program, built in the parameter buffer item by item, sent
// plain or scrambled, and its reply words read back.
#pragma once

#include <cstdint>
#include <vector>

namespace kv::probe::probe_detail {

// The JTAG moves of the programs: (clocks, TDI, TMS).
struct ShiftItem {
  std::uint8_t clocks;
  std::uint16_t tdi;
  std::uint16_t tms;
};
inline constexpr ShiftItem kTestLogicReset{9, 0x0000, 0x00FF};
inline constexpr ShiftItem kToShiftIr{5, 0x0000, 0x0006};
inline constexpr ShiftItem kMaxIIToShiftDr{4, 0x0000, 0x0002};
inline constexpr ShiftItem kMax10ToShiftDr{3, 0x0000, 0x0001};
inline constexpr ShiftItem kBackToIdle{4, 0x0000, 0x0001};
inline constexpr ShiftItem instruction_item(std::uint16_t v) { return {10, v, 0x0200}; }
// The last (or only) part of a scan has TMS high on its last clock.
inline constexpr ShiftItem data_item(std::uint8_t clocks, std::uint16_t v, bool last) {
  return {clocks, v, last ? static_cast<std::uint16_t>(1u << (clocks - 1)) : std::uint16_t{0}};
}

class ShiftProgram {
 public:
  ShiftProgram& add(const ShiftItem& item);
  // To Shift-IR, the instruction, back to Run-Test/Idle.
  ShiftProgram& instruction(std::uint16_t v);
  std::size_t items() const { return items_; }
  // Escape 7, the sub-command (with the random word when scrambled), the
  // program; then one reply word per item, restored when scrambled.
  std::vector<std::uint16_t> run(std::uint8_t sub_command, bool scrambled);

 private:
  std::size_t items_ = 0;
};

}  // namespace kv::probe::probe_detail

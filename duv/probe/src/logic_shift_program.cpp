/*
 * Builds a JTAG shift program in the shared probe parameter buffer and runs it. Items are appended
 * behind a two-byte count slot, which run fills in before it sends the command and the program and
 * reads one reply word per item. As there is one buffer for all programs, a program must be run
 * before the next one is built.
 */
#include "logic_shift_program.h"

#include <stdexcept>

#include "kv/probe/boot_regions.h"
#include "kv/probe/probe_commands.h"
#include "kv/probe/probe_protocol.h"

namespace kv::probe::probe_detail {
namespace {

constexpr std::size_t kItemBytes = 5;
constexpr std::size_t kCountBytes = 2;

void put_word(std::size_t at, std::uint16_t w) {
  auto& p = probe_parameter_buffer();
  p[at] = static_cast<std::uint8_t>(w >> 8);
  p[at + 1] = static_cast<std::uint8_t>(w);
}

}  // namespace

ShiftProgram& ShiftProgram::add(const ShiftItem& item) {
  // With two items stored, the next starts at 2 + 5 * 2 = 12: clocks at 12, TDI at 13 and 14, TMS
  // at 15 and 16.
  const std::size_t at = kCountBytes + kItemBytes * items_;
  if (at + kItemBytes > kProbeParameterBufferSize) throw std::length_error("logic shift program too long");
  probe_parameter_buffer()[at] = item.clocks;
  put_word(at + 1, item.tdi);
  put_word(at + 3, item.tms);
  ++items_;
  return *this;
}

ShiftProgram& ShiftProgram::instruction(std::uint16_t v) {
  return add(kToShiftIr).add(instruction_item(v)).add(kBackToIdle);
}

std::vector<std::uint16_t> ShiftProgram::run(std::uint8_t sub_command, bool scrambled) {
  put_word(0, static_cast<std::uint16_t>(items_));
  if (scrambled) {
    start_scrambled_command(sub_command);
  } else {
    send_probe_byte(kProbeEscapeControl);
    send_probe_byte(sub_command);
  }
  send_shift_program(kCountBytes + kItemBytes * items_, scrambled);
  std::vector<std::uint16_t> words(items_);
  for (std::size_t k = 0; k < items_; ++k) {
    const std::uint16_t w = RECV16();
    if (!scrambled) {
      words[k] = w;
      continue;
    }
    // The scramble position counts bytes, not words: reply word 3 uses positions 6 and 7.
    const std::uint8_t high = unscramble_probe_byte(static_cast<std::uint8_t>(w >> 8), 2 * k);
    const std::uint8_t low = unscramble_probe_byte(static_cast<std::uint8_t>(w), 2 * k + 1);
    words[k] = static_cast<std::uint16_t>(high << 8 | low);
  }
  return words;
}

}  // namespace kv::probe::probe_detail

// The programmable logic device of an FX probe, as the probe's logic shift
// programs reach it (sub-command 159 plain, 175 on the scrambled channel):
// a JTAG TAP with a 10-bit instruction register whose data registers and
// flash follow the instructions the programmers use.
//
// MAX II: 0x2CC enters programming, 0x203 shifts a 14-bit sector address (0
// the configuration flash, 6912 words; 1 and 0x21 the two sectors of the
// user flash, 256 words each), 0x2F2 erases the addressed sector, 0x2F4
// programs 16-bit words from the sector's start on, 0x205 reads them back,
// 0x201 leaves programming: the device is configured when the first four
// words hold the done pattern.
// MAX 10: 0x006 reads the 32-bit IDCODE, 0x2CC enters programming, 0x203
// shifts a 23-bit flash address, 0x3F2 erases the flash, 0x2F4 and 0x3F4
// program 32-bit words from the address on, 0x205 reads them back (0x500008
// holds the device word), 0x307 gives the status bit of the last erase or
// program, 0x201 leaves programming: configured when both done words are set.
// Flash programs only clear bits. Any other instruction selects a 1-bit bypass.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "kvemu/arm/jtag_tap.h"

namespace kvemu {

enum class LogicFamily : std::uint8_t { max_ii, max_10 };

using arm::TapState;

class LogicDevice {
 public:
  explicit LogicDevice(LogicFamily family);

  // Plays one program; one captured word per item (the last bit in bit 15).
  // Nothing for a malformed program.
  std::optional<std::vector<std::uint16_t>> play(std::span<const std::uint8_t> program);

  LogicFamily family() const { return family_; }
  TapState state() const { return state_; }
  bool programming() const { return programming_; }
  bool configured() const { return configured_; }
  // MAX II: the configuration and user flash as bytes, each word high byte first.
  std::vector<std::uint8_t> max_ii_flash() const;
  // MAX 10: `count` words from the flash address, as big-endian bytes.
  std::vector<std::uint8_t> max_10_flash(std::uint32_t address, std::size_t count) const;
  std::uint32_t max_10_word(std::uint32_t address, std::size_t index = 0) const;
  void set_device_word(std::uint32_t word) { device_word_ = word; }
  // Faults: the status bit reads 0 after the next erase.
  void fail_next_erase() { erase_fails_ = true; }

  struct Observed {
    int programs = 0;
    int erases = 0;
    int words_programmed = 0;
    int words_read = 0;
  };
  const Observed& observed() const { return observed_; }

 private:
  void clock(bool tms, bool tdi, std::uint16_t& captured);
  void enter(TapState next);
  unsigned dr_length() const;
  std::uint64_t capture_dr();
  void update_dr();
  void update_ir();
  void max_ii_update_dr();
  void max_10_update_dr();

  LogicFamily family_;
  TapState state_ = TapState::test_logic_reset;
  std::uint16_t ir_ = 0x3FF;
  std::uint16_t ir_shift_ = 0;
  std::uint64_t dr_ = 0;
  bool programming_ = false;
  bool configured_ = false;
  bool status_ = true;
  bool erase_fails_ = false;
  // MAX II.
  std::vector<std::uint16_t> words_;
  std::uint32_t pointer_ = 0;
  std::uint32_t sector_ = 0;
  // MAX 10.
  std::map<std::uint32_t, std::vector<std::uint32_t>> flash_;
  std::uint32_t address_ = 0;
  std::uint32_t index_ = 0;
  std::uint32_t device_word_ = 0x1E012345;
  std::uint32_t idcode_ = 0x031820DD;
  Observed observed_;
};

}  // namespace kvemu

// An 8-bit background-debug target as its background debug controller (BDC)
// sees it: 64 KiB of memory, the CPU registers, the BDC status and control
// register and the breakpoint register. It carries out the published BDC
// command set one whole command (command byte, then its operands) at a time;
// 16-bit values travel high byte first.
//
// Memory starts filled with a pattern that differs from page to page
// ((address XOR address >> 8) + 1), so a read of the wrong address shows.
// The CPU does not run: GO and TAGGO leave active background mode, TRACE1
// counts a step and stays in it. Resets come from the probe's reset line,
// its supply switch or the background reset register; which of them reach
// the target is set by the test (ResetResponses).
//
// The BDC clock is the bus clock while CLKSW is set and the alternate clock
// otherwise; a SYNC request is answered with a low pulse of 128 BDC clock
// cycles, as the BDC standard gives it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kvemu::bdm {

// Bits of the BDC status and control register.
inline constexpr std::uint8_t kBdcEnable = 0x80;
inline constexpr std::uint8_t kBdcActive = 0x40;
inline constexpr std::uint8_t kBdcBreakpointEnable = 0x20;
inline constexpr std::uint8_t kBdcForceTag = 0x10;
inline constexpr std::uint8_t kBdcClockSelect = 0x08;

// Command bytes of the BDC command set.
enum BdcCommand : std::uint8_t {
  kGo = 0x08,
  kTrace1 = 0x10,
  kTagGo = 0x18,
  kWriteA = 0x48,
  kWriteCcr = 0x49,
  kWritePc = 0x4B,
  kWriteHx = 0x4C,
  kWriteSp = 0x4F,
  kWriteNext = 0x50,
  kWriteNextWithStatus = 0x51,
  kReadA = 0x68,
  kReadCcr = 0x69,
  kReadPc = 0x6B,
  kReadHx = 0x6C,
  kReadSp = 0x6F,
  kReadNext = 0x70,
  kReadNextWithStatus = 0x71,
  kBackground = 0x90,
  kWriteByte = 0xC0,
  kWriteByteWithStatus = 0xC1,
  kWriteBreakpoint = 0xC2,
  kWriteControl = 0xC4,
  kAcknowledgeEnable = 0xD5,
  kAcknowledgeDisable = 0xD6,
  kReadByte = 0xE0,
  kReadByteWithStatus = 0xE1,
  kReadBreakpoint = 0xE2,
  kReadStatus = 0xE4,
  kReadLast = 0xE8,
};

// Which of the probe's ways to reset the target reach it; a test sets them.
struct ResetResponses {
  bool reset_line = true;         // the reset pin the probe pulls
  bool background_pin = true;     // a reset with the background line low ends in active background
  bool power_switch = true;       // the probe's supply switch feeds the target
  bool background_write = false;  // a 1 written to 0x3001 resets into active background
};

inline constexpr std::uint16_t kBackgroundResetRegister = 0x3001;

struct CpuRegisters {
  std::uint8_t a = 0;
  std::uint8_t ccr = 0x60;
  std::uint16_t hx = 0;
  std::uint16_t pc = 0;
  std::uint16_t sp = 0x00FF;
};

class BdmTarget {
 public:
  BdmTarget();

  // The reply bytes of one command; nothing when the target ignores it: not
  // a command of the set, operands missing or extra, or a command that needs
  // active background mode while the target runs.
  std::optional<std::vector<std::uint8_t>> execute(std::span<const std::uint8_t> command);

  std::uint8_t read(std::uint16_t address) const { return memory_[address]; }
  void write(std::uint16_t address, std::uint8_t value) { memory_[address] = value; }
  CpuRegisters& registers() { return registers_; }
  std::uint8_t status() const { return status_; }
  std::uint16_t breakpoint() const { return breakpoint_; }
  bool in_background() const { return (status_ & kBdcActive) != 0; }
  bool acknowledge_enabled() const { return acknowledge_enabled_; }
  int steps() const { return steps_; }

  // A target that is off, or hung, answers nothing (no SYNC either) until a
  // reset that reaches it.
  void set_hung(bool hung) { hung_ = hung; }
  bool hung() const { return hung_; }
  bool powered() const { return powered_; }
  ResetResponses& reset_responses() { return responses_; }
  // Resets that reached the target, and how the last one ended.
  int resets() const { return resets_; }

  // Registers as after reset (PC from the vector at 0xFFFE, H 0), the
  // breakpoint cleared; in active background or running with BDC disabled.
  void reset(bool into_background);
  void pull_reset_line(bool background_line_low);
  // Only while the probe's switch feeds the target; power-on resets it.
  void switch_power(bool on, bool background_line_low);

  // Clocks in Hz; 0 stands for a clock that does not run.
  void set_clocks(std::uint32_t bus_hz, std::uint32_t alternate_hz) {
    bus_clock_hz_ = bus_hz;
    alternate_clock_hz_ = alternate_hz;
  }
  std::uint32_t bdc_clock_hz() const {
    return (status_ & kBdcClockSelect) != 0 ? bus_clock_hz_ : alternate_clock_hz_;
  }
  // The length of the answer to a SYNC request in seconds; nothing while the
  // BDC clock does not run.
  std::optional<double> sync_pulse_seconds() const;
  bool answers() const { return powered_ && !hung_; }
  // Every command carried out, command byte first.
  const std::vector<std::vector<std::uint8_t>>& commands() const { return commands_; }

 private:
  using Reply = std::optional<std::vector<std::uint8_t>>;
  Reply non_intrusive(std::uint8_t code, std::span<const std::uint8_t> operands);
  Reply active_background(std::uint8_t code, std::span<const std::uint8_t> operands);
  std::uint8_t read_at(std::uint16_t address);
  void write_at(std::uint16_t address, std::uint8_t value);

  std::array<std::uint8_t, 0x10000> memory_{};
  CpuRegisters registers_;
  std::uint8_t status_ = kBdcEnable | kBdcActive;
  std::uint16_t breakpoint_ = 0;
  std::uint16_t last_address_ = 0;
  bool acknowledge_enabled_ = false;
  int steps_ = 0;
  bool hung_ = false;
  bool powered_ = true;
  int resets_ = 0;
  ResetResponses responses_;
  std::uint32_t bus_clock_hz_ = 8'000'000;
  std::uint32_t alternate_clock_hz_ = 4'000'000;
  std::vector<std::vector<std::uint8_t>> commands_;
};

}  // namespace kvemu::bdm

// A JTAG-DP as one TAP of a chain: 4-bit IR (ABORT 0x8, DPACC 0xA, APACC
// 0xB, IDCODE 0xE, anything else BYPASS) and the 35-bit DPACC/APACC scan
// whose capture returns the acknowledge and the previous read's result.
// While a stall the debug port was told of (WaitInjection) runs, a scan
// captures WAIT and its request is ignored.
#pragma once

#include "kvemu/arm/debug_port.h"
#include "kvemu/arm/jtag_tap.h"

namespace kvemu::arm {

class JtagDp : public JtagTap {
 public:
  explicit JtagDp(DebugPort& port) : port_(port) {}

  unsigned ir_length() const override { return 4; }
  void update_ir(std::uint64_t instruction) override {
    instruction_ = static_cast<std::uint8_t>(instruction & 0xF);
  }
  unsigned dr_length() const override;
  std::uint64_t capture_dr() override;
  void update_dr(std::uint64_t value) override;
  void test_logic_reset() override { instruction_ = kIdcode; }

  std::uint8_t instruction() const { return instruction_; }
  std::size_t transactions() const { return transactions_; }

  static constexpr std::uint8_t kAbort = 0x8;
  static constexpr std::uint8_t kDpacc = 0xA;
  static constexpr std::uint8_t kApacc = 0xB;
  static constexpr std::uint8_t kIdcode = 0xE;

 private:
  void perform(bool read, std::uint8_t a32, std::uint32_t data);

  DebugPort& port_;
  std::uint8_t instruction_ = kIdcode;
  std::uint32_t read_result_ = 0;
  bool scan_waited_ = false;
  std::size_t transactions_ = 0;
};

}  // namespace kvemu::arm

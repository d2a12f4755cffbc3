// A JTAG TAP chain: TAPs share TCK and TMS, so one state machine drives them
// all; their IR and selected DR shift registers sit in series from TDI to TDO.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace kvemu::arm {

enum class TapState : std::uint8_t {
  test_logic_reset,
  run_test_idle,
  select_dr,
  capture_dr,
  shift_dr,
  exit1_dr,
  pause_dr,
  exit2_dr,
  update_dr,
  select_ir,
  capture_ir,
  shift_ir,
  exit1_ir,
  pause_ir,
  exit2_ir,
  update_ir,
};

TapState next_tap_state(TapState state, bool tms);

class JtagTap {
 public:
  virtual ~JtagTap() = default;
  virtual unsigned ir_length() const = 0;
  // Capture-IR value; the two low bits are 01.
  virtual std::uint64_t ir_capture() const { return 1; }
  virtual void update_ir(std::uint64_t instruction) = 0;
  // Length of the register the current instruction selects (1 for BYPASS).
  virtual unsigned dr_length() const = 0;
  virtual std::uint64_t capture_dr() = 0;
  virtual void update_dr(std::uint64_t value) = 0;
  virtual void test_logic_reset() = 0;
};

// A TAP with IDCODE and BYPASS only (some other device of a daisy chain).
class IdcodeTap : public JtagTap {
 public:
  IdcodeTap(unsigned ir_length, std::uint64_t idcode_instruction, std::uint32_t idcode);
  unsigned ir_length() const override { return ir_length_; }
  void update_ir(std::uint64_t instruction) override { instruction_ = instruction; }
  unsigned dr_length() const override { return instruction_ == idcode_instruction_ ? 32 : 1; }
  std::uint64_t capture_dr() override { return instruction_ == idcode_instruction_ ? idcode_ : 0; }
  void update_dr(std::uint64_t) override {}
  void test_logic_reset() override { instruction_ = idcode_instruction_; }
  std::uint64_t instruction() const { return instruction_; }

 private:
  unsigned ir_length_;
  std::uint64_t idcode_instruction_;
  std::uint32_t idcode_;
  std::uint64_t instruction_;
};

class TapChain {
 public:
  // taps[0] sits next to TDO.
  explicit TapChain(std::vector<std::shared_ptr<JtagTap>> taps);

  // One TCK cycle; returns TDO as it is sampled on this cycle.
  bool clock(bool tms, bool tdi);
  TapState state() const { return state_; }
  std::size_t clocks() const { return clocks_; }

 private:
  struct Register {
    std::uint64_t bits = 0;
    unsigned length = 1;
  };
  void capture(bool ir);
  bool shift(bool tdi);
  void update(bool ir);

  std::vector<std::shared_ptr<JtagTap>> taps_;
  std::vector<Register> registers_;
  TapState state_ = TapState::test_logic_reset;
  std::size_t clocks_ = 0;
};

}  // namespace kvemu::arm

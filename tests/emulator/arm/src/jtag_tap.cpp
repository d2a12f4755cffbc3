/*
 * Models a JTAG scan chain whose taps share one state machine. Every clock acts on the current
 * state, then moves on, and entering an update or reset state notifies the taps. Registers are
 * captured from the taps, shifted as one long line and handed back at update.
 */
#include "kvemu/arm/jtag_tap.h"

namespace kvemu::arm {

// Five clocks with TMS high reach reset from any state; from shift_dr the path is exit1_dr,
// update_dr, select_dr, select_ir, test_logic_reset.
TapState next_tap_state(TapState s, bool tms) {
  using S = TapState;
  switch (s) {
    case S::test_logic_reset:
      return tms ? S::test_logic_reset : S::run_test_idle;
    case S::run_test_idle:
      return tms ? S::select_dr : S::run_test_idle;
    case S::select_dr:
      return tms ? S::select_ir : S::capture_dr;
    case S::capture_dr:
      return tms ? S::exit1_dr : S::shift_dr;
    case S::shift_dr:
      return tms ? S::exit1_dr : S::shift_dr;
    case S::exit1_dr:
      return tms ? S::update_dr : S::pause_dr;
    case S::pause_dr:
      return tms ? S::exit2_dr : S::pause_dr;
    case S::exit2_dr:
      return tms ? S::update_dr : S::shift_dr;
    case S::update_dr:
      return tms ? S::select_dr : S::run_test_idle;
    case S::select_ir:
      return tms ? S::test_logic_reset : S::capture_ir;
    case S::capture_ir:
      return tms ? S::exit1_ir : S::shift_ir;
    case S::shift_ir:
      return tms ? S::exit1_ir : S::shift_ir;
    case S::exit1_ir:
      return tms ? S::update_ir : S::pause_ir;
    case S::pause_ir:
      return tms ? S::exit2_ir : S::pause_ir;
    case S::exit2_ir:
      return tms ? S::update_ir : S::shift_ir;
    case S::update_ir:
      return tms ? S::select_dr : S::run_test_idle;
  }
  return S::test_logic_reset;
}

IdcodeTap::IdcodeTap(unsigned ir_length, std::uint64_t idcode_instruction, std::uint32_t idcode)
    : ir_length_(ir_length),
      idcode_instruction_(idcode_instruction),
      idcode_(idcode),
      instruction_(idcode_instruction) {}

TapChain::TapChain(std::vector<std::shared_ptr<JtagTap>> taps)
    : taps_(std::move(taps)), registers_(taps_.size()) {
  for (auto& tap : taps_) tap->test_logic_reset();
}

void TapChain::capture(bool ir) {
  for (std::size_t i = 0; i < taps_.size(); ++i) {
    Register& r = registers_[i];
    // Read afresh at each capture, since a tap's data length can change with its instruction.
    r.length = ir ? taps_[i]->ir_length() : taps_[i]->dr_length();
    r.bits = ir ? taps_[i]->ir_capture() : taps_[i]->capture_dr();
  }
}

// The low bit of each register leaves first; what the next register (towards TDI) gave enters at the top.
bool TapChain::shift(bool tdi) {
  if (taps_.empty()) return tdi;
  const bool tdo = registers_[0].bits & 1u;
  // Going upwards matters: register i must take the low bit of register i + 1 before that one
  // shifts.
  for (std::size_t i = 0; i < registers_.size(); ++i) {
    const bool in = i + 1 < registers_.size() ? (registers_[i + 1].bits & 1u) != 0 : tdi;
    Register& r = registers_[i];
    // The incoming bit lands at length - 1, so a 4-bit register takes it at bit 3; a length of 0
    // is not allowed.
    r.bits = (r.bits >> 1) | (std::uint64_t{in} << (r.length - 1));
  }
  return tdo;
}

void TapChain::update(bool ir) {
  for (std::size_t i = 0; i < taps_.size(); ++i) {
    const Register& r = registers_[i];
    // Shifting a 64-bit one by 64 is undefined, hence the separate case for full-width registers.
    const std::uint64_t mask = r.length >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << r.length) - 1;
    if (ir)
      taps_[i]->update_ir(r.bits & mask);
    else
      taps_[i]->update_dr(r.bits & mask);
  }
}

bool TapChain::clock(bool tms, bool tdi) {
  ++clocks_;
  bool tdo = false;
  switch (state_) {
    case TapState::capture_dr:
      capture(false);
      break;
    case TapState::capture_ir:
      capture(true);
      break;
    case TapState::shift_dr:
    case TapState::shift_ir:
      // The clock that leaves the shift state still moves a bit, so n bits take n clocks, the last
      // with TMS high.
      tdo = shift(tdi);
      break;
    default:
      break;
  }
  // Update runs on entry, in the same clock that moves the state, whereas capture runs on the
  // clock that leaves its state.
  state_ = next_tap_state(state_, tms);
  if (state_ == TapState::update_dr)
    update(false);
  else if (state_ == TapState::update_ir)
    update(true);
  else if (state_ == TapState::test_logic_reset)
    for (auto& tap : taps_) tap->test_logic_reset();
  return tdo;
}

}  // namespace kvemu::arm

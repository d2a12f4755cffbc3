// The system control space: CPUID, AIRCR, SCR, DFSR and the debug
// registers DHCSR, DCRSR, DCRDR, DEMCR. Other registers only hold values.
#include "execution_hooks.h"
#include "kvemu/cortex_m/cortex_m_core.h"

namespace kvemu::cortex_m {

namespace {
constexpr std::uint32_t kCpuid = 0xD00, kVtor = 0xD08, kAircr = 0xD0C, kScr = 0xD10, kDfsr = 0xD30;
constexpr std::uint32_t kDhcsr = 0xDF0, kDcrsr = 0xDF4, kDcrdr = 0xDF8, kDemcr = 0xDFC;

constexpr std::uint32_t kDebugEnable = 1u << 0, kHalt = 1u << 1, kStep = 1u << 2;
constexpr std::uint32_t kControlBits = 0x2Fu;  // C_DEBUGEN, C_HALT, C_STEP, C_MASKINTS, C_SNAPSTALL
constexpr std::uint32_t kRegisterReady = 1u << 16, kStatusHalt = 1u << 17, kStatusSleep = 1u << 18;
constexpr std::uint32_t kStatusLockup = 1u << 19, kStatusRetire = 1u << 24, kStatusReset = 1u << 25;
constexpr std::uint32_t kDhcsrKey = 0xA05F0000u, kAircrKey = 0x05FA0000u;
constexpr std::uint32_t kRegisterWrite = 1u << 16;
}  // namespace

// Reading DHCSR changes state: it advances a register transfer and clears the sticky flags.
std::uint32_t CortexMCore::read_scs(std::uint32_t offset) {
  switch (offset) {
    case kCpuid:
      return cpuid_of(config_.type);
    case kVtor:
      return vtor_;
    case kAircr:
      // The upper half reads as 0xFA05, not as the 0x05FA key that a write needs.
      return 0xFA050000u | (aircr_prigroup_ << 8);
    case kScr:
      return scr_;
    case kDfsr:
      return dfsr_;
    case kDhcsr:
      return dhcsr_value();
    case kDcrsr:
      return 0;
    case kDcrdr:
      return dcrdr_;
    case kDemcr:
      return demcr_;
    default:
      // One slot per word, so offset 0xD14 uses index 0x345. Offsets from 0xFD0 up are answered
      // before this function is called.
      return scs_words_[offset / 4];
  }
}

void CortexMCore::write_scs(std::uint32_t offset, std::uint32_t value, bool from_core) {
  switch (offset) {
    case kCpuid:
      break;
    case kVtor:
      // The table base is aligned to 128 bytes, so the low seven bits are dropped.
      vtor_ = value & 0xFFFFFF80u;
      break;
    case kAircr:
      write_aircr(value);
      break;
    case kScr:
      scr_ = value & 0x16u;
      break;
    case kDfsr:
      // Writing one clears a bit: with 0x3 set, writing 0x1 leaves 0x2.
      dfsr_ &= ~value;
      break;
    case kDhcsr:
      if (!from_core) write_dhcsr(value);
      break;
    case kDcrsr:
      if (!from_core) write_dcrsr(value);
      break;
    case kDcrdr:
      dcrdr_ = value;
      break;
    case kDemcr:
      demcr_ = value & 0x010F07F1u;
      break;
    default:
      scs_words_[offset / 4] = value;
      break;
  }
}

// A pending transfer makes progress through these reads, not through time. With a delay of 2, two
// reads report not ready and the third completes the transfer and reports ready.
std::uint32_t CortexMCore::dhcsr_value() {
  if (transfer_.active) {
    if (transfer_.reads_left == 0) {
      finish_register_transfer();
    } else {
      --transfer_.reads_left;
    }
  }
  std::uint32_t value = dhcsr_control_;
  if (!transfer_.active) value |= kRegisterReady;
  if (state_ == RunState::halted) value |= kStatusHalt;
  if (state_ == RunState::sleeping) value |= kStatusSleep;
  if (state_ == RunState::locked_up) value |= kStatusLockup;
  if (retired_since_read_) value |= kStatusRetire;
  if (reset_seen_) value |= kStatusReset;
  // Both flags are sticky until read, so each event is reported by one read only.
  retired_since_read_ = false;
  reset_seen_ = false;
  return value;
}

void CortexMCore::write_dhcsr(std::uint32_t value) {
  if ((value & 0xFFFF0000u) != kDhcsrKey) return;
  ++counters_.dhcsr_writes;
  const std::uint32_t control = value & kControlBits;
  // Turning debug off discards the other control bits, and a halted core runs again.
  if ((control & kDebugEnable) == 0) {
    dhcsr_control_ = 0;
    if (state_ == RunState::halted) state_ = RunState::running;
    return;
  }
  // Stored even while the core is held in reset, where nothing halts yet; core_reset() later acts
  // on the halt bit.
  dhcsr_control_ = control;
  if (control & kHalt) {
    if (state_ == RunState::running || state_ == RunState::sleeping || state_ == RunState::locked_up) {
      enter_halt(HaltReason::halt_request);
    }
    return;
  }
  // Step and resume need a halted core. Halt was handled above, so it wins when halt and step are
  // both set.
  if (state_ != RunState::halted) return;
  if (control & kStep) {
    step_one();
  } else {
    state_ = RunState::running;
  }
}

// The core reads or writes the register only while halted; otherwise nothing happens.
void CortexMCore::write_dcrsr(std::uint32_t value) {
  if (state_ != RunState::halted) return;
  // An unfinished transfer is completed first, so a new request does not discard it.
  if (transfer_.active) finish_register_transfer();
  transfer_ = {true, value & (kRegisterWrite | 0x7Fu), config_.register_transfer_delay};
  if (transfer_.reads_left == 0) finish_register_transfer();
}

// A register write takes DCRDR as it stands on completion, not at the time of the request.
void CortexMCore::finish_register_transfer() {
  const unsigned selector = transfer_.request & 0x7Fu;
  if (transfer_.request & kRegisterWrite) {
    set_core_register(selector, dcrdr_);
  } else {
    dcrdr_ = core_register(selector);
  }
  transfer_ = {};
}

void CortexMCore::write_aircr(std::uint32_t value) {
  if ((value & 0xFFFF0000u) != kAircrKey) return;
  if (!is_v6m(config_.type)) aircr_prigroup_ = (value >> 8) & 7u;
  const bool system = (value & 4u) != 0;                         // SYSRESETREQ
  const bool core = !is_v6m(config_.type) && (value & 1u) != 0;  // VECTRESET
  if (!system && !core) return;
  // A reset asked for during a run is handed to the hooks instead of changing registers under the
  // running engine.
  if (hooks_->running()) {
    hooks_->request_reset(system);
  } else if (system) {
    system_reset();
  } else {
    core_reset();
  }
}

}  // namespace kvemu::cortex_m

// Debug enable, the halted test with the register save it triggers, halt,
// run, step, the force into debug after a reset, and the PC. Run and step
// only queue their instruction scans: they ride on the flush of the next read.
#include "kv/arm/dap_access.h"
#include "kv/arm/device_reset.h"
#include "kv/arm/vector_core.h"
#include "kv/host_services.h"
#include "kv/kstring.h"
#include "kv/probe/probe_contact.h"
#include "kv/trace_log.h"
#include "vc_internal.h"

namespace kv::arm {

using namespace vc_detail;

namespace {

constexpr int kWaitTests = 10;
constexpr int kHaltTests = 11;
constexpr std::uint32_t kResetLowMs = 100;
constexpr std::uint32_t kStatusHalted = 1;
constexpr std::uint32_t kLastScalarSaved = 33;
constexpr std::uint32_t kFirstElement = 1000;
constexpr std::uint32_t kLastVectorEntry = 3017;
constexpr std::uint64_t kScalar1ToPc = 0x9610000000000000;
// Registers 41 of vector cores 0 and 1, then registers 40.
constexpr std::uint32_t kKeptWords = 0x180000;

void set_state(processor_state state) { current_core_runtime().processor_state = state; }
void log_result(bool result) { debug_log(result ? "RESULT = TRUE" : "RESULT = FALSE"); }

// Debug commands use scalar register 1 as scratch, so it must go back before the core runs.
void save_scalar_registers() {
  for (std::uint32_t n = 1; n <= kLastScalarSaved; ++n) {
    std::uint32_t value = 0;
    if (CORVU_read_register(n, value)) store_clean(scalar_entry(n), value);
  }
  scalar_entry(1).dirty = true;
}

// The overflow accesses use vector 0 as scratch: the device's CUs of it are
// saved and written back, the CUs it lacks are left alone.
void save_vector_zero() {
  const std::uint32_t cus = current_core_settings().corvu_num_cu;
  for (std::uint32_t c = 0; c < cus && c < kVectorCoreMaxCus; ++c) {
    std::uint32_t value = 0;
    if (CORVU_read_register(kFirstElement + c, value)) store_dirty(vector_entry(kFirstElement + c), value);
  }
}

// After a reset nothing cached is the core's any more, and nothing is to be written back.
void drop_register_cache() {
  for (std::uint32_t n = 0; n <= kLastScalarSaved; ++n) scalar_entry(n) = cached_register{};
  for (std::uint32_t n = kFirstElement; n <= kLastVectorEntry; ++n) vector_entry(n) = cached_register{};
}

}  // namespace

namespace vc_detail {

void read_kept_words() {
  VectorCoreState& s = vc_state();
  s.word41[0] = CORVU_read_data_long_aligned(kKeptWords);
  s.word41[1] = CORVU_read_data_long_aligned(kKeptWords + 4);
  s.word40[0] = CORVU_read_data_long_aligned(kKeptWords + 8);
  s.word40[1] = CORVU_read_data_long_aligned(kKeptWords + 12);
}

}  // namespace vc_detail

bool CORVU_ENABLE_DEBUG_MODULE() {
  DebugLogScope trace("DARIVEZE: CORVU_ENABLE_DEBUG_MODULE");
  jtag_ap_select();
  return true;
}

bool CORVU_TEST_FOR_FREEZE() {
  DebugLogScope trace("DARIVEZE: CORVU_TEST_FOR_FREEZE");
  const TransferWatch watch;
  ir(kIrStatus);
  const std::uint32_t status = jtag_ap_shift_dr_read(16, 0);
  if (watch.failed()) {
    set_state(NotConnected);
    debug_log("Error - Not Connected - vector core not responding");
    return false;
  }
  const bool halted = (status & kStatusHalted) != 0;
  set_state(halted ? Halted : Running);
  if (halted && !scalar_entry(1).valid) save_scalar_registers();
  if (halted && !vector_entry(kFirstElement).valid) save_vector_zero();
  return halted;
}

bool CORVU_WAIT_FOR_FREEZE() {
  DebugLogScope trace("PARIOMC: CORVU_WAIT_FOR_FREEZE");
  for (int test = 0; test < kWaitTests; ++test) {
    if (CORVU_TEST_FOR_FREEZE()) {
      log_result(true);
      return true;
    }
    delay_ms(1);
  }
  log_result(false);
  return false;
}

bool CORVU_GO_TO_BACKGROUND() {
  DebugLogScope trace("DARIVEZE: CORVU_GO_TO_BACKGROUND");
  if (!current_core_settings().debug_enabled) jtag_ap_select();
  ir(kIrHalt);
  read_kept_words();
  for (int test = 0; test < kHaltTests; ++test)
    if (CORVU_TEST_FOR_FREEZE()) return true;
  return false;
}

bool CORVU_check_halted_after_vector_catch() {
  DebugLogScope trace("DARIVEZE: CORVU_check_halted_after_vector_catch");
  return CORVU_TEST_FOR_FREEZE() || CORVU_GO_TO_BACKGROUND();
}

void CORVU_RESUME() {
  DebugLogScope trace("DARIVEZE: CORVU_RESUME");
  CORVU_restore_core_registers();
  ir(kIrRun);
}

void CORVU_SINGLE_STEP() {
  DebugLogScope trace("DARIVEZE: CORVU_SINGLE_STEP");
  CORVU_restore_core_registers();
  ir(kIrStep);
  read_kept_words();
}

bool CORVU_force_background_mode() {
  DebugLogScope trace("DARIVEZE: CORVU_force_background_mode");
  probe::RESET_CABLE();
  drop_register_cache();
  if (!request_debug_power_up()) return false;
  arm_drive_reset(hard_reset, reset_low);
  delay_ms(kResetLowMs);
  arm_drive_reset(hard_reset, reset_high);
  jtag_ap_select();
  return CORVU_TEST_FOR_FREEZE() || CORVU_GO_TO_BACKGROUND();
}

std::uint32_t CORVU_read_pc() {
  DebugLogScope trace("DARIVEZE: CORVU_read_pc");
  ir(kIrAddress);
  const std::uint32_t pc = jtag_ap_shift_dr_read(32, 0);
  set_current_pc(pc);
  debug_log("RESULT=$" + hex_text(pc, 8));
  return pc;
}

void CORVU_write_pc() {
  DebugLogScope trace("DARIVEZE: CORVU_write_pc($" + hex_text(current_pc(), 8) + ")");
  scalar_entry(1).dirty = true;
  write_scalar(1, current_pc());
  command(kScalar1ToPc);
}

}  // namespace kv::arm

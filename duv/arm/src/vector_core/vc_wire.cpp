// The scan steps of the vector core: debug instructions, debug commands and
// scalar transfers through the data register.
#include "kv/arm/dap_access.h"
#include "kv/arm/shift_queue.h"
#include "kv/current_core.h"
#include "kv/host_services.h"
#include "kv/kstring.h"
#include "kv/probe/probe_protocol.h"
#include "kv/trace_log.h"
#include "kv/unit_state.h"
#include "vc_internal.h"

namespace kv::arm::vc_detail {
namespace {

constexpr std::uint32_t kIrBits = 16;
// The core number sits above the low 11 bits of the 16-bit instruction: for core 1, 0x0800 is
// combined with the code.
constexpr std::uint32_t kCoreNumberShift = 11;
constexpr std::uint64_t kScalarToData = 0x8000002E00000000;
constexpr std::uint64_t kDataToScalar = 0x8000002D00000000;

}  // namespace

VectorCoreState& vc_state() {
  static UnitState<VectorCoreState> s;
  return *s;
}

void ir(std::uint32_t code) {
  jtag_ap_shift_ir(kIrBits, (std::uint32_t{current_core_settings().apu_core_num} << kCoreNumberShift) | code);
}

// The order is fixed: the command register is selected, the 64 bits are shifted in, and only then
// does the execute instruction follow.
void command(std::uint64_t value) {
  ir(kIrCommand);
  jtag_ap_shift_dr(64, value);
  ir(kIrExecute);
}

std::uint32_t read_data_register() {
  ir(kIrData);
  return jtag_ap_shift_dr_read(32, 0);
}

// The register number is added from bit 47 up, so register 1 adds 0x800000000000. The opposite
// transfer in write_scalar places it from bit 52.
void move_scalar_to_data(std::uint32_t n) { command(kScalarToData + (std::uint64_t{n} << 47)); }

std::uint32_t read_scalar(std::uint32_t n) {
  move_scalar_to_data(n);
  return read_data_register();
}

void write_scalar(std::uint32_t n, std::uint32_t value) {
  // The value must be in the data register before the command that copies it to the scalar
  // register.
  ir(kIrData);
  jtag_ap_shift_dr(32, value);
  command(kDataToScalar + (std::uint64_t{n} << 52));
}

// The earlier flag is saved before it is cleared, so the watch sees only errors raised during its
// own lifetime.
TransferWatch::TransferWatch() : earlier_error_(memory_error_flag()) { set_memory_error_flag(false); }

TransferWatch::~TransferWatch() {
  // The flag is only ever set here, so neither an earlier error nor one raised during the watch is
  // lost.
  if (earlier_error_) set_memory_error_flag(true);
}

bool TransferWatch::failed() const { return memory_error_flag() || !probe::hs_error_good(); }

// The entry belongs to the core selected at the time of the call.
cached_register& scalar_entry(std::uint32_t n) { return core_registers(arm_current_core()).core[n]; }
cached_register& vector_entry(std::uint32_t n) { return core_registers(arm_current_core()).vector[n]; }

void store_clean(cached_register& entry, std::uint32_t value) {
  entry.value = value;
  entry.valid = true;
  entry.dirty = false;
}

void store_dirty(cached_register& entry, std::uint32_t value) {
  entry.value = value;
  entry.valid = true;
  entry.dirty = true;
}

void report_error(std::string_view text) {
  debug_log(text);
  host_error_writeln(text);
}

void report_out_of_bounds() { report_error("Error: Register number out of bounds"); }

}  // namespace kv::arm::vc_detail

#include "probe_rig.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "emulated_m4_probe.h"
#include "kvemu/libusb_standin.h"

namespace {

constexpr std::uint32_t kDhcsr = 0xE000EDF0;
// The upper half, 0xA05F, is the key without which the core ignores a write to DHCSR; bit 0 keeps
// debugging enabled, and the halt bit stays clear.
constexpr std::uint32_t kDhcsrDebugEnabled = 0xA05F0001;

kvemu::cortex_m::CoreConfig core_with_fault_hole() {
  kvemu::cortex_m::CoreConfig config = kvemu::cortex_m::default_config(kvemu::cortex_m::CoreType::m4);
  config.fault_holes.push_back({PROBE_RIG_FAULT_HOLE_FIRST, PROBE_RIG_FAULT_HOLE_LAST});
  return config;
}

struct Rig {
  explicit Rig(const std::string& folder) : usb(folder), probe(core_with_fault_hole()) {
    // The waits that run out must not grow the record lists without end.
    probe.limit_records_for_long_runs();
    probe.plug(usb.registry());
  }
  kvemu::LibusbStandin usb;
  // Declared after the stand-in: it leaves the bus before the stand-in unloads.
  kv::testing::EmulatedM4Probe probe;
};

std::unique_ptr<Rig>& rig() {
  static std::unique_ptr<Rig> r;
  return r;
}

}  // namespace

extern "C" {

int probe_rig_start(const char* support_folder) {
  try {
    std::filesystem::create_directories(support_folder);
    // The new rig is complete before the pointer takes it, so a constructor that throws leaves an
    // earlier rig in place.
    rig() = std::make_unique<Rig>(support_folder);
    return 1;
  } catch (const std::exception& e) {
    // Exceptions must not reach a C caller, so the reason goes to stderr and the result is 0.
    std::fprintf(stderr, "probe rig: %s\n", e.what());
    return 0;
  }
}

void probe_rig_stop(void) { rig().reset(); }
// Plugs the same probe in again, so the core's state and the access log carry over from before the
// unplug.
void probe_rig_plug(void) { rig()->probe.plug(rig()->usb.registry()); }
void probe_rig_unplug(void) { rig()->probe.unplug(); }
void probe_rig_cut_link(void) { rig()->probe.target().link().after(0, kvemu::arm::LinkCut::How::no_reply); }
void probe_rig_mend_link(void) { rig()->probe.target().link().mend(); }
size_t probe_rig_open_usb_handles(void) { return rig()->usb.registry().open_handle_count(); }
int probe_rig_core_halted(void) { return rig()->probe.core().core_halted() ? 1 : 0; }
int probe_rig_swd_selected(void) {
  const std::optional<bool> swd = rig()->probe.probe().observed().swd;
  // Gives 1 for SWD, 0 when the observed value is false and -1 while nothing has been observed.
  return swd ? (*swd ? 1 : 0) : -1;
}
void probe_rig_release_core(void) { rig()->probe.core().write(kDhcsr, 4, kDhcsrDebugEnabled); }
uint32_t probe_rig_firmware_counter(void) { return rig()->probe.firmware_counter(); }
uint32_t probe_rig_core_register(unsigned selector) { return rig()->probe.core().core_register(selector); }
int probe_rig_peek(uint32_t address, uint8_t* bytes, uint32_t count) {
  return rig()->probe.core().peek(address, std::span<std::uint8_t>(bytes, count)) ? 1 : 0;
}
size_t probe_rig_memory_reads(void) {
  const std::vector<kv::testing::MemoryAccess>& accesses = rig()->probe.memory_accesses();
  // Counted afresh from the whole log, which the rig does not clear: two reads and one write give
  // 2, and a test compares counts taken before and after a step.
  return static_cast<size_t>(std::count_if(accesses.begin(), accesses.end(),
                                           [](const kv::testing::MemoryAccess& a) { return !a.write; }));
}
size_t probe_rig_round_trips(void) { return rig()->probe.device().request_count(); }
}

#include "probe_rig.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>

#include "emulated_m4_probe.h"
#include "kvemu/libusb_standin.h"

namespace {

constexpr std::uint32_t kDhcsr = 0xE000EDF0;
constexpr std::uint32_t kDhcsrDebugEnabled = 0xA05F0001;

struct Rig {
  explicit Rig(const std::string& folder) : usb(folder) { probe.plug(usb.registry()); }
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
    rig() = std::make_unique<Rig>(support_folder);
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "probe rig: %s\n", e.what());
    return 0;
  }
}

void probe_rig_stop(void) { rig().reset(); }
void probe_rig_plug(void) { rig()->probe.plug(rig()->usb.registry()); }
void probe_rig_unplug(void) { rig()->probe.unplug(); }
size_t probe_rig_open_usb_handles(void) { return rig()->usb.registry().open_handle_count(); }
int probe_rig_core_halted(void) { return rig()->probe.core().core_halted() ? 1 : 0; }
int probe_rig_swd_selected(void) {
  const std::optional<bool> swd = rig()->probe.probe().observed().swd;
  return swd ? (*swd ? 1 : 0) : -1;
}
void probe_rig_release_core(void) { rig()->probe.core().write(kDhcsr, 4, kDhcsrDebugEnabled); }
uint32_t probe_rig_firmware_counter(void) { return rig()->probe.firmware_counter(); }
}

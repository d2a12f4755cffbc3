// LPT base ports through the port I/O kit, and the kit's service key.
#include "kv/parport/kvport2.h"

#include "kv/parport/givio32b.h"
#include "kv/parport/install_consent.h"
#include "kv/parport/oscheck3.h"
#include "kv/parport/port_access_log.h"
#include "kv/unit_state.h"
#include "kv/winapi/windows_api.h"

namespace kv::parport {
namespace {

using winapi::Handle;
using winapi::kNoHandle;
using winapi::windows_api;

constexpr const char* kKitServiceKey = "\\SYSTEM\\CurrentControlSet\\Services\\VICHW11";
constexpr const char* kKitCaption = "Parallel port cable I/O driver";

// kit can hold a handle while bases_read is still false, when the driver did not report active
// hardware. The next read then tries the same handle again instead of creating another.
struct Kvport2State {
  Handle kit = kNoHandle;
  bool bases_read = false;
};

Kvport2State& state() {
  static UnitState<Kvport2State> s;
  return *s;
}

// In Windows service terms Type 1 is a kernel driver, Start 2 starts it automatically at boot, and
// ErrorControl 1 logs a failed start and lets the boot go on.
void write_kit_service_values(Handle key) {
  winapi::WindowsApi& api = windows_api();
  api.write_integer(key, "ErrorControl", 1);
  api.write_integer(key, "Type", 1);
  api.write_integer(key, "Start", 2);
  api.write_string(key, "Group", "Extended Base");
  api.write_string(key, "Parameters", "");
  api.write_string(key, "DeviceDesc", kKitCaption);
  api.write_string(key, "DisplayName", kKitCaption);
  api.write_string(key, "Service", "vichw11");
}

}  // namespace

// The WOW64 check comes before the consent check, so a WOW64 process leaves without a trace line.
void kvport2_register_kit_service() {
  if (is_wow64_process()) return;
  if (!driver_install_allowed()) {
    kvdrv_trace("VICHW11 service key not written: installing port drivers is not allowed.");
    return;
  }
  const Handle key = windows_api().open_machine_key(kKitServiceKey);
  if (key == kNoHandle) return;
  // A non-empty Group marks the key as already filled in, and its values are then left as they
  // are. A missing or empty Group gets the whole set written.
  const std::optional<std::string> group = windows_api().read_string(key, "Group");
  if (!group || group->empty()) write_kit_service_values(key);
  windows_api().close_key(key);
}

// After one success, further calls return true at once and leave bases as the caller passed it,
// until kvport2_close clears the flag. A false answer for WOW64 also leaves bases alone, while
// later failures leave it zeroed.
bool kvport2_read_lpt_bases(LptBases& bases) {
  if (is_wow64_process()) return false;
  Kvport2State& s = state();
  if (s.bases_read) return true;
  if (is_windows_nt()) giveio_enable();
  bases[0] = bases[1] = bases[2] = 0;
  winapi::WindowsApi& api = windows_api();
  if (s.kit == kNoHandle) {
    s.kit = api.kit_create();
    if (s.kit == kNoHandle) return false;
    api.kit_open_driver(s.kit);
  }
  if (!api.kit_active_hw(s.kit)) return false;
  // The kit reports the base of the selected LPT, so selecting must come before reading. With a
  // count of 4, LPT4 is read but not stored because bases has three places, then LPT3 goes to
  // bases[2] and LPT1 to bases[0].
  for (std::int32_t lpt = api.kit_lpt_count(s.kit); lpt >= 1; --lpt) {
    api.kit_select_lpt(s.kit, lpt);
    const std::uint16_t base = api.kit_lpt_base(s.kit);
    if (lpt <= static_cast<std::int32_t>(bases.size())) bases[static_cast<std::size_t>(lpt - 1)] = base;
  }
  api.kit_set_hard_access(s.kit, true);
  s.bases_read = true;
  return true;
}

// Does nothing unless a read succeeded. The handle is cleared after it is freed, so a later read
// creates a new kit object and opens the driver again.
void kvport2_close() {
  Kvport2State& s = state();
  if (!s.bases_read) return;
  s.bases_read = false;
  windows_api().kit_close_driver(s.kit);
  windows_api().kit_free(s.kit);
  s.kit = kNoHandle;
}

}  // namespace kv::parport

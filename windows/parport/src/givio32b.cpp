// GiveIO: its device, and its service through the service control manager.
#include "kv/parport/givio32b.h"

#include <string>

#include "kv/parport/install_consent.h"
#include "kv/parport/oscheck3.h"
#include "kv/parport/port_access_log.h"
#include "kv/short_str.h"
#include "kv/unit_state.h"
#include "kv/winapi/windows_api.h"

namespace kv::parport {
namespace {

using winapi::Handle;
using winapi::kNoHandle;
using winapi::windows_api;

// What the open steps leave behind for giveio_close: opened_directly and service_was_present
// decide whether it touches the service at all and whether it also deletes it.
struct Givio32bState {
  ShortStr<8> service_name;
  std::string driver_path;
  std::string device_path;
  Handle device = kNoHandle;
  Handle manager = kNoHandle;
  bool not_nt = false;
  bool opened_directly = false;
  bool service_was_present = false;
  bool opened = false;
};

Givio32bState& state() {
  static UnitState<Givio32bState> s;
  return *s;
}

std::string name() { return std::string(state().service_name.view()); }

void open_device() {
  // Exclusive sharing means that a second open fails while this handle is held.
  state().device = windows_api().open_device(state().device_path, winapi::DeviceSharing::exclusive);
}

void close_manager() {
  Givio32bState& s = state();
  windows_api().close_service_handle(s.manager);
  s.manager = kNoHandle;
}

// Runs `action` on the service opened with full access; false when it does not open.
template <typename Action>
bool with_service(Action action) {
  // Needs state().manager to be open already. The service handle lives only for the one action and
  // is closed whatever the action answers.
  const Handle service = windows_api().open_service(state().manager, name());
  if (service == kNoHandle) return false;
  const bool done = action(service);
  windows_api().close_service_handle(service);
  return done;
}

bool giveio_install_service() {
  Givio32bState& s = state();
  if (!driver_install_allowed()) {
    kvdrv_trace("GIVEIO not installed: installing port drivers is not allowed.");
    return false;
  }
  // The path is empty when the Windows folder could not be found; nothing is installed then.
  if (s.driver_path.empty() || !windows_api().file_exists(s.driver_path)) {
    kvdrv_trace("GIVEIO not installed: no driver file " + s.driver_path);
    return false;
  }
  const winapi::CreatedService created =
      windows_api().create_driver_service(s.manager, name(), s.driver_path);
  // The new handle is not kept, because giveio_start_service opens the service again by name.
  if (created.service != kNoHandle) windows_api().close_service_handle(created.service);
  // A service that already exists is as good as a new one here, since the next step only needs its
  // name.
  return created.service != kNoHandle || created.already_exists;
}

bool giveio_start_service() {
  // A service that was already running counts as started.
  return with_service(
      [](Handle service) { return windows_api().start_service(service) != winapi::StartAnswer::failed; });
}

bool giveio_stop_service() {
  return with_service([](Handle service) { return windows_api().stop_service(service); });
}

bool giveio_delete_service() {
  return with_service([](Handle service) { return windows_api().delete_service(service); });
}

void giveio_open() {
  Givio32bState& s = state();
  s.service_was_present = true;
  // Set before the attempt and taken back below if it fails. While it is true, giveio_close leaves
  // the service manager alone, because this code did not start the driver.
  s.opened_directly = true;
  open_device();
  if (s.device != kNoHandle) return;
  s.opened_directly = false;
  s.manager = windows_api().open_service_manager();
  if (s.manager == kNoHandle) return;
  if (giveio_start_service()) {
    // The first open failed without the driver running, so the device is tried again now that its
    // service has started.
    open_device();
    close_manager();
    return;
  }
  s.service_was_present = false;
  // The order matters: the service must exist before it can start, and the device is worth opening
  // only after the start.
  if (giveio_install_service() && giveio_start_service()) open_device();
  close_manager();
}

void set_paths() {
  Givio32bState& s = state();
  const std::string windows_folder = windows_api().windows_directory();
  // With "C:\Windows" this gives "C:\Windows\SYSTEM32\DRIVERS\GIVEIO.SYS". An unknown folder
  // leaves the path empty instead of pointing at the root of the current drive.
  s.driver_path = windows_folder.empty() ? "" : windows_folder + "\\SYSTEM32\\DRIVERS\\" + name() + ".SYS";
  s.device_path = "\\\\.\\" + name();
}

}  // namespace

bool giveio_enable() { return !is_wow64_process() && giveio_prepare(); }

bool giveio_prepare() {
  if (is_wow64_process()) return false;
  Givio32bState& s = state();
  // Stored before the early return below, so that giveio_close also knows to skip the service
  // manager.
  s.not_nt = !is_windows_nt();
  s.service_name = "GIVEIO";
  if (s.not_nt) return true;
  // Has to follow the service_name assignment, because both paths are built from it.
  set_paths();
  // Repeated calls reuse the open device; opening it again would clash with its exclusive handle.
  if (s.opened) return true;
  giveio_open();
  // One retry: giveio_close stops the service, and the whole sequence then runs again from the
  // direct open. A second failure is final.
  if (s.device == kNoHandle) {
    giveio_close();
    giveio_open();
  }
  s.opened = s.device != kNoHandle;
  return s.opened;
}

void giveio_close() {
  Givio32bState& s = state();
  // The device handle is closed before the service is stopped, since a driver cannot unload while
  // a handle to its device is open.
  if (s.device != kNoHandle) windows_api().close_device(s.device);
  s.device = kNoHandle;
  s.opened = false;
  if (s.not_nt || s.opened_directly) return;
  // giveio_open closed its manager handle when it finished, so stopping the service needs a new
  // one.
  s.manager = windows_api().open_service_manager();
  if (s.manager == kNoHandle) return;
  giveio_stop_service();
  if (!s.service_was_present) giveio_delete_service();
  close_manager();
}

}  // namespace kv::parport

// The driver start: the kit is given the maker's vendor id and the two
// handlers, then the caller waits for the kit's thread to report the devices.
#include <cstdio>
#include <exception>

#include "kit_device_lists.h"
#include "kit_entries.h"
#include "kv/kstring.h"
#include "kv/prog/link/kit_forwarders.h"
#include "kv/prog/link/usb_driver_kit.h"
#include "kv/time_base.h"
#include "kv/transport/wdusb_kit.h"
#include "kv/unit_state.h"
#include "kv/usb/usb_device_access.h"

namespace kv::prog {
namespace kit_detail {
namespace {

// Resets field by field because the mutex and the atomics rule out assigning a fresh DriverState.
void reset_driver_state(DriverState& s) {
  s.context = {};
  s.attach_in_progress = false;
  s.attach_delay_ms = 0;
  s.extra_attach_delay_ms = 0;
  forget_devices(s.lists);
}

}  // namespace

DriverState& driver_state() {
  static UnitState<DriverState> s{&reset_driver_state};
  return *s;
}

// Takes the lock itself, so the caller must not hold it. The wanted serials are kept:
// start_usb_driver_for_serials stores them just before the start that calls this.
void forget_devices(KitDeviceLists& lists) {
  std::lock_guard lock(lists.mutex);
  lists.enumerated = {};
  lists.attached = {};
}

}  // namespace kit_detail

namespace {

using kit_detail::driver_state;

constexpr std::uint32_t kWaitStepMs = 25;
constexpr int kWaitsForWantedDevices = 20;
constexpr std::uint32_t kWaitWithoutWantedMs = 250;
constexpr std::uint32_t kAttachStepMs = 100;
// A handler that never returns must not hold the caller for ever.
constexpr int kAttachSteps = 50;
constexpr std::uint32_t kOpenStatus = 1;

// Locks only for the read, so the handlers can add devices between two polls.
std::int32_t attached_count() {
  kit_detail::KitDeviceLists& lists = driver_state().lists;
  std::lock_guard lock(lists.mutex);
  return lists.attached.count;
}

// The outer loop waits one more step after the flag falls and looks again, since the next device's
// handler may start right behind the first. A handler that stays stuck costs 50 steps and one
// more, about 5.1 s, and then the caller goes on regardless.
void wait_while_attaching() {
  int steps = 0;
  while (driver_state().attach_in_progress && steps < kAttachSteps) {
    while (driver_state().attach_in_progress && steps++ < kAttachSteps) sleep_ms(kAttachStepMs);
    sleep_ms(kAttachStepMs);
  }
}

// With wanted serials this polls for at most 25 + 20 * 25 = 525 ms and stops early once enough are
// attached; otherwise it sleeps a flat 250 ms.
void wait_for_attached_devices(std::size_t wanted) {
  if (wanted > 0) {
    sleep_ms(kWaitStepMs);
    for (int i = 0; i < kWaitsForWantedDevices && static_cast<std::size_t>(attached_count()) < wanted; ++i)
      sleep_ms(kWaitStepMs);
  } else {
    sleep_ms(kWaitWithoutWantedMs);
  }
  // Needed even when the count is reached, because a device is counted before its handler has
  // returned.
  wait_while_attaching();
}

void log_start_failure(std::uint32_t status) {
  if (status == transport::kKitStatusTimeout) {
    transport::wdusb_log("Timeout expired for connection with the device.");
    transport::wdusb_log("Check that the device is connected and try again.");
    return;
  }
  const char* text = transport::wdu_stat2str(status);
  char line[160];
  // The text may be null, which %s must not be given.
  std::snprintf(line, sizeof line, "main: OsEventWait() failed on event $%x: error $%x (\"%s\")",
                driver_state().context.event, status, text != nullptr ? text : "");
  transport::wdusb_log(line);
}

}  // namespace

bool attach_in_progress() { return driver_state().attach_in_progress; }

void load_usb_driver_kit() {
  transport::start_windriver_usb_path();
  driver_state().context = {};
}

void start_usb_driver() {
  auto& s = driver_state();
  // Devices already plugged in are reported during the start and should not be slowed; the delay
  // is set again at the end.
  s.attach_delay_ms = 0;
  s.context = {};
  kit_detail::forget_devices(s.lists);
  s.attach_in_progress = false;
  const WDU_MATCH_TABLE match{usb::kKelvaneUsbVendorId, 0};
  // The context lies in the unit's state and not on this stack, because the handlers still read it
  // after this function has returned.
  const WDU_EVENT_TABLE events{&usb_attach_handler, &usb_detach_handler, &s.context};
  WD_HANDLE driver = nullptr;
  // Cleared before the kit's thread starts writing it; a failed start starts no thread.
  transport::kit_detail::state().last_status = 0;
  const std::uint32_t status = wdu_init(&driver, &match, 1, &events, kOpenStatus);
  // On this path nothing is waited for, and the attach delay stays 0.
  if (status != transport::kKitStatusSuccess) {
    transport::kit_detail::state().last_status = status;
    transport::wdusb_show_and_log("Notice - Halberd USB driver did not initialize. (" +
                                  hex_long(status).str() + ")");
    transport::wdusb_show_and_log("       - Library=" + transport::kit_library_name());
    return;
  }
  // The handlers may already have run by now, which is why they use the frame routines that do not
  // ask for the driver handle.
  transport::set_kit_device_handle(driver);
  std::size_t wanted = 0;
  {
    std::lock_guard lock(s.lists.mutex);
    wanted = s.lists.wanted.size();
  }
  wait_for_attached_devices(wanted);
  const std::uint32_t last = transport::kit_last_status();
  // A bad last status ends the start only if particular serials were asked for.
  if (last != transport::kKitStatusSuccess && wanted > 0) {
    log_start_failure(last);
    return;
  }
  // From here on a newly arriving device is given this delay before its pipes are touched.
  s.attach_delay_ms = kAttachDelayAfterStartMs;
}

bool start_usb_driver_for_serials(const std::vector<std::string>& serials) {
  transport::wdusb_close_device();
  auto& lists = driver_state().lists;
  {
    std::lock_guard lock(lists.mutex);
    // The list outlives this call, so a later plain start_usb_driver waits for the same serials.
    lists.wanted = serials;
  }
  start_usb_driver();
  // Locked only after the start has returned, since the start and the handlers take the same
  // mutex.
  std::lock_guard lock(lists.mutex);
  // Compares numbers, not serials: two asked for and one attached gives false.
  return lists.wanted.size() == static_cast<std::size_t>(lists.attached.count);
}

void stop_usb_driver() { transport::wdusb_close_device(); }

void close_usb_driver_kit() {
  transport::wdusb_close_device();
  transport::unload_windriver_usb_library();
}

// Returns a copy made under the lock, so the caller can walk it while the kit's thread changes the
// list.
usb::wdusbDeviceObjectArray enumerated_kit_devices() {
  auto& lists = driver_state().lists;
  std::lock_guard lock(lists.mutex);
  return lists.enumerated;
}

usb::wdusbDeviceObjectArray attached_kit_devices() {
  auto& lists = driver_state().lists;
  std::lock_guard lock(lists.mutex);
  return lists.attached;
}

// Goes to the separate extra delay because each start overwrites attach_delay_ms; this value
// survives a start.
void set_attach_delay(std::uint32_t ms) { driver_state().extra_attach_delay_ms = ms; }

void clear_usb_status() { transport::kit_detail::state().last_status = 0; }
std::uint32_t get_usb_status() { return transport::kit_last_status(); }

}  // namespace kv::prog

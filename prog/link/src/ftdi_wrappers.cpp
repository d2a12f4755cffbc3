/*
 * Reaches the FTDI library's entries in two ways. The call_FT_ functions work on a handle the
 * caller supplies and hand back the bare status. The others work on the handle in the binding's
 * shared state and on the port settings kept per unit, and they report a failed status before
 * returning it. The shared handle is filled by the open by description, so that has to succeed
 * before the settings are sent to the device.
 */
#include "kv/prog/link/ftdi_wrappers.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "ftdi_entries.h"
#include "kv/host_services.h"
#include "kv/trace_log.h"
#include "kv/unit_state.h"

namespace kv::prog {
namespace {

using transport::kFtStatusNotLoaded;
using transport::ftdi_detail::call;
using transport::ftdi_detail::state;

constexpr std::array<const char*, 7> kStatusTexts = {
    "ok",        "invalid handle",         "device not found",  "device not opened",
    "I/O error", "insufficient resources", "invalid parameter",
};

// 7 is what every call of this binding answers without the library.
std::string status_meaning(FT_STATUS status) {
  // The table covers statuses 0 to 6, so 4 gives "I/O error". An eighth text would hide the test
  // for the missing library below.
  if (status < kStatusTexts.size()) return kStatusTexts[status];
  if (status == kFtStatusNotLoaded) return "no D2XX library or entry";
  return "status";
}

template <typename EntryT, typename... Args>
FT_STATUS forward(const EntryT& entry, Args... args) {
  // Both tests are needed: the library can be loaded and still lack this one entry.
  return state().loaded && entry.bound() ? entry(args...) : kFtStatusNotLoaded;
}

// Passes the status through unchanged, so a caller can return it in the same expression that
// reports it.
FT_STATUS reported(std::string_view name, FT_STATUS status) {
  if (status != transport::kFtStatusOk) ftdi_error_report(name, status);
  return status;
}

std::uint8_t flag(bool on) { return on ? 1 : 0; }

}  // namespace

FT_STATUS call_FT_Open(std::int32_t index, FT_HANDLE& handle) {
  // The new handle goes to the caller alone; the shared handle and device_open are not updated
  // here.
  return forward(state().entries.Open, static_cast<int>(index), &handle);
}
FT_STATUS call_FT_SetDataCharacteristics(FT_HANDLE handle, std::uint8_t word_length, std::uint8_t stop_bits,
                                         std::uint8_t parity) {
  return forward(state().entries.SetDataCharacteristics, handle, word_length, stop_bits, parity);
}
FT_STATUS call_FT_SetFlowControl(FT_HANDLE handle, std::uint16_t flow_control, std::uint8_t xon,
                                 std::uint8_t xoff) {
  return forward(state().entries.SetFlowControl, handle, flow_control, xon, xoff);
}
FT_STATUS call_FT_SetChars(FT_HANDLE handle, std::uint8_t event_char, bool event_enabled,
                           std::uint8_t error_char, bool error_enabled) {
  return forward(state().entries.SetChars, handle, event_char, flag(event_enabled), error_char,
                 flag(error_enabled));
}
FT_STATUS call_FT_SetLatencyTimer(FT_HANDLE handle, std::uint8_t timer) {
  return forward(state().entries.SetLatencyTimer, handle, timer);
}

FtdiPortSettings& ftdi_port_settings() {
  static UnitState<FtdiPortSettings> s;
  return *s;
}

void set_ftdi_device_name(std::string_view name) {
  // Cut here so that the name fits the fixed buffer in open_ftdi_by_description.
  ftdi_port_settings().device_name = std::string(name.substr(0, transport::kFtdiNameLimit));
}

FT_STATUS open_ftdi_by_description(std::string_view description) {
  set_ftdi_device_name(description);
  auto& s = state();
  // One char more than the longest name, and zeroed, so the copied text stays terminated even at
  // full length.
  std::array<char, transport::kFtdiNameLimit + 1> name{};
  // Read back from the settings rather than taken from description, because only the stored copy
  // has been cut to the limit.
  const std::string& text = ftdi_port_settings().device_name;
  std::copy(text.begin(), text.end(), name.begin());
  const FT_STATUS status =
      call(s.entries.OpenEx, static_cast<void*>(name.data()), kFtOpenByDescription, &s.handle);
  // Assigned on failure too, so a failed open also clears the flag left by an earlier one.
  s.device_open = status == transport::kFtStatusOk;
  return reported("Open_USB_Device_By_Device_Description", status);
}

FT_STATUS set_ftdi_baud_rate() {
  return reported("FT_SetBaudRate",
                  call(state().entries.SetBaudRate, state().handle, ftdi_port_settings().baud_rate));
}

FT_STATUS set_ftdi_data_characteristics() {
  const FtdiPortSettings& p = ftdi_port_settings();
  // Sends the settings as they stand now; changing them later has no effect on the device until
  // this is called again.
  return reported("FT_SetDataCharacteristics", call(state().entries.SetDataCharacteristics, state().handle,
                                                    p.word_length, p.stop_bits, p.parity));
}

FT_STATUS set_ftdi_flow_control() {
  const FtdiPortSettings& p = ftdi_port_settings();
  return reported("FT_SetFlowControl",
                  call(state().entries.SetFlowControl, state().handle, p.flow_control, p.xon, p.xoff));
}

FT_STATUS set_ftdi_chars() {
  const FtdiPortSettings& p = ftdi_port_settings();
  return reported("FT_SetChars", call(state().entries.SetChars, state().handle, p.event_char,
                                      flag(p.event_enabled), p.error_char, flag(p.error_enabled)));
}

void ftdi_error_report(std::string_view name, FT_STATUS status) {
  const std::string line =
      std::string(name) + " failed: " + status_meaning(status) + " (" + std::to_string(status) + ")";
  // The same line goes to the status output and to the debug log, for example "FT_SetBaudRate
  // failed: I/O error (4)".
  write_status_line(line);
  debug_log(line);
}

void list_ftdi_usb_bridge_devices() {
  transport::enumerate_ftdi_devices("", transport::kFtdiProbeDescriptionPrefix);
}
void list_all_ftdi_devices() { transport::enumerate_ftdi_devices("", ""); }

}  // namespace kv::prog

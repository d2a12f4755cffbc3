// Listing FTDI devices by serial and description prefixes, and the one open device.
#include <algorithm>
#include <cstring>

#include "ftdi_entries.h"
#include "kv/kstring.h"
#include "kv/transport/usb_probe_io.h"

namespace kv::transport {

using ftdi_detail::call;
using ftdi_detail::state;

namespace {

// Texts pass to and from the library through this buffer, NUL-terminated.
struct NameBuffer {
  // kFtdiNameLimit must stay below 64, or the terminator in put() would land outside the array.
  char text[64] = {};
  void put(std::string_view value) {
    const std::size_t n = std::min(value.size(), kFtdiNameLimit);
    if (n != 0) std::memcpy(text, value.data(), n);
    text[n] = '\0';
  }
  // The length search is bounded, so a text that comes back without a NUL is cut at the limit
  // instead of being read past the buffer.
  ShortStr255 get() const { return ShortStr255(std::string_view(text, strnlen(text, kFtdiNameLimit))); }
};

// Case is ignored, and an empty prefix matches any text.
bool matches_prefix(std::string_view text, std::string_view prefix) {
  return prefix.size() <= text.size() && upper_case(text.substr(0, prefix.size())) == upper_case(prefix);
}

std::uint32_t list_by_index(std::uint32_t index, FT_DWORD open_by, ShortStr255& text) {
  NameBuffer buffer;
  // With FT_LIST_BY_INDEX the library takes the index itself in the pointer argument, not the
  // address of a variable.
  const std::uint32_t status =
      call(state().entries.ListDevicesByIndex, reinterpret_cast<void*>(std::uintptr_t{index}),
           static_cast<void*>(buffer.text), FT_LIST_BY_INDEX | open_by);
  text = status == kFtStatusOk ? buffer.get() : ShortStr255();
  return status;
}

}  // namespace

std::uint32_t GetFTDeviceCount(std::uint32_t& count) {
  FT_DWORD n = 0;
  const std::uint32_t status =
      call(state().entries.ListDevicesNumber, static_cast<void*>(&n), nullptr, FT_LIST_NUMBER_ONLY);
  count = status == kFtStatusOk ? n : 0;
  return status;
}

std::uint32_t GetFTDeviceSerialNo(std::uint32_t index, ShortStr255& serial) {
  return list_by_index(index, FT_OPEN_BY_SERIAL_NUMBER, serial);
}

std::uint32_t GetFTDeviceDescription(std::uint32_t index, ShortStr255& description) {
  return list_by_index(index, FT_OPEN_BY_DESCRIPTION, description);
}

// Stores the handle in the shared state but does not set device_open; ftdi_open_device does that
// after success. Called alone, it leaves a handle that ftdi_close_device will not close.
std::uint32_t Open_USB_Device_By_Serial_Number(std::string_view serial) {
  NameBuffer buffer;
  buffer.put(serial);
  auto& s = state();
  return call(s.entries.OpenEx, static_cast<void*>(buffer.text), FT_OPEN_BY_SERIAL_NUMBER, &s.handle);
}

// Rebuilds the numbered device list from the devices whose serial and description both match their
// prefixes. The open device is closed, since its number may change. When the library is not loaded
// or reports no device, the lists stay empty but still count as enumerated.
void enumerate_ftdi_devices(std::string_view serial_prefix, std::string_view description_prefix) {
  auto& s = state();
  s.enumerated = true;
  s.device_count = 0;
  ftdi_close_device();
  s.serials = {};
  s.descriptions = {};
  std::uint32_t count = 0;
  if (GetFTDeviceCount(count) != kFtStatusOk || count == 0) return;
  for (std::uint32_t index = 0; index < count && s.device_count < kFtdiMaxDevices; ++index) {
    ShortStr255 serial, description;
    if (GetFTDeviceSerialNo(index, serial) != kFtStatusOk || !matches_prefix(serial, serial_prefix)) continue;
    if (GetFTDeviceDescription(index, description) != kFtStatusOk ||
        !matches_prefix(description, description_prefix))
      continue;
    // Raised before storing, so numbers start at 1 and slot 0 stays empty. They run without gaps:
    // if driver indexes 0 and 2 match and 1 does not, the devices get numbers 1 and 2.
    ++s.device_count;
    s.serials[static_cast<std::size_t>(s.device_count)] = serial;
    s.descriptions[static_cast<std::size_t>(s.device_count)] = description;
  }
}

// The platforms that have the library enumerate here; this build has none.
std::int32_t ftdi_device_count() {
  state().enumerated = true;
  return state().device_count;
}

ShortStr255 ftdi_serial(std::int32_t n) {
  return n >= 1 && n <= state().device_count ? state().serials[static_cast<std::size_t>(n)] : ShortStr255();
}
ShortStr255 ftdi_description(std::int32_t n) {
  return n >= 1 && n <= state().device_count ? state().descriptions[static_cast<std::size_t>(n)]
                                             : ShortStr255();
}

// An invalid number returns before anything is closed, so the current device stays open. With a
// valid number the old device is closed first, and if the new one then fails to open, none is
// open.
bool ftdi_open_device(std::int32_t n) {
  auto& s = state();
  if (n <= 0 || n > s.device_count) return false;
  ftdi_close_device();
  if (Open_USB_Device_By_Serial_Number(s.serials[static_cast<std::size_t>(n)]) != kFtStatusOk) return false;
  // Neither of these two statuses affects the result, and ftdi_last_status() reports the second
  // one after a successful open.
  call(s.entries.SetTimeouts, s.handle, kFtdiTimeoutMs, kFtdiTimeoutMs);
  call(s.entries.SetLatencyTimer, s.handle, std::uint8_t{1});
  s.device_open = true;
  return true;
}

void ftdi_close_device() {
  auto& s = state();
  if (!s.device_open) return;
  call(s.entries.Close, s.handle);
  s.device_open = false;
  s.handle = nullptr;
}

bool ftdi_device_open() { return state().device_open; }

// Resets the device and empties both queues, receive first. The closing one-byte read of the user
// area is made for the call alone: its data is dropped, yet its status is the one
// ftdi_last_status() then returns.
void ftdi_purge_device() {
  auto& s = state();
  if (!s.device_open) return;
  call(s.entries.ResetDevice, s.handle);
  call(s.entries.Purge, s.handle, FT_PURGE_RX);
  call(s.entries.Purge, s.handle, FT_PURGE_TX);
  std::uint8_t unused = 0;
  FT_DWORD moved = 0;
  call(s.entries.EE_UARead, s.handle, &unused, FT_DWORD{1}, &moved);
}

// A failed query also gives 0, so only ftdi_last_status() tells it from an empty queue.
std::int32_t ftdi_queue_count() {
  FT_DWORD count = 0;
  if (call(state().entries.GetQueueStatus, state().handle, &count) != kFtStatusOk) return 0;
  return static_cast<std::int32_t>(count);
}

// Fills the shared receive buffer from its start, overwriting the previous read. The result never
// exceeds the buffer, so a caller may use it as a bound; a short read shows only as a smaller
// count.
std::uint32_t ftdi_read(std::uint32_t n) {
  FT_DWORD moved = 0;
  const std::uint32_t size = std::min<std::uint32_t>(n, kUsbTethraBufferSize);
  call(state().entries.Read, state().handle, static_cast<void*>(usb_receive_buffer().data()), size, &moved);
  return std::min(moved, size);
}

// Sends from the start of the transfer buffer. At most 32768 bytes go out in one call, so a
// request for 40000 returns 32768 or less and the rest is not sent.
std::uint32_t ftdi_write(std::uint32_t n) {
  FT_DWORD moved = 0;
  const std::uint32_t size = std::min<std::uint32_t>(n, kUsbTethraBufferSize);
  call(state().entries.Write, state().handle, static_cast<void*>(usb_transfer_buffer().data()), size, &moved);
  return std::min(moved, size);
}

std::uint32_t ftdi_last_status() { return state().last_status; }

}  // namespace kv::transport

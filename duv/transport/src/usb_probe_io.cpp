// The open USB probe and the command/reply exchange over its driver.
#include "kv/transport/usb_probe_io.h"

#include <algorithm>
#include <span>
#include <string>

#include "kv/kstring.h"
#include "kv/time_base.h"
#include "kv/transport/ftdi_d2xx.h"
#include "kv/transport/paradrv.h"
#include "kv/transport/port_table.h"
#include "kv/transport/transport_hooks.h"
#include "kv/unit_state.h"
#include "kv/usb/usb_enumeration.h"
#include "kv/usb/wdusb_decl.h"

namespace kv::transport {
namespace {

using Driver = usbtethra_type_type;
using Subtype = usbtethra_subtype_type;

// `transfer` carries the command out and, for the two non-FTDI drivers, the reply back;
// usb_probe_read then copies bytes from it into `receive`. reply_count is what remains unread and
// reply_position is where the next unread byte lies in `transfer`.
struct UsbProbeState {
  USBTethra_Buffer_Type transfer{};
  USBTethra_Buffer_Type receive{};
  std::uint32_t reply_count = 0;
  std::uint32_t reply_position = 0;
  bool reply_expected = true;
  Driver driver = Driver::Usbtethra_none;
  Subtype subtype = Subtype::subtype_standard;
  bool is_mini = false;
  std::int32_t library_count = 0;
};

UsbProbeState& state() {
  static UnitState<UsbProbeState> s;
  return *s;
}

constexpr std::uint32_t kPurgeWaitUs = 200'000;

const usb::UsbDeviceTableSet& probe_table() { return usb::usb_device_tables().tethra; }

// Clamping keeps a wrong number from indexing far outside the device table; anything below 1 lands
// on slot 0.
std::size_t table_index(std::int32_t n) {
  return static_cast<std::size_t>(std::clamp(n, 0, usb::kMaxUsbDevices));
}

// The first match wins, so a description with both "(FS)" and "FX" counts as universal.
Subtype subtype_of(std::string_view description) {
  if (description.find("(FS)") != std::string_view::npos) return Subtype::subtype_universal;
  if (description.find("FX") != std::string_view::npos) return Subtype::subtype_universal_fx;
  if (description.find("QRV") != std::string_view::npos) return Subtype::subtype_qrv;
  return Subtype::subtype_standard;
}

// The state is changed only after the open succeeds. On failure the driver stays at none, as
// close_usb_probe left it.
bool open_list_probe(std::int32_t m) {
  const ShortStr255 serial(probe_table().serials[table_index(m)]);
  if (!usb::open_usb_device_by_serial(usb::kvOpenUsbDeviceOpenOption::kvCloseExistingUsbConnections, serial))
    return false;
  const std::string description = probe_table().descriptions[table_index(m)].str();
  auto& s = state();
  s.driver = Driver::Usbtethra_WD;
  // The mini mark is looked for only in the second comma-separated word, in any case.
  s.is_mini = upper_case(extract_word(2, description, ",")).find("MINI") != std::string::npos;
  s.subtype = subtype_of(description);
  return true;
}

// `m` counts within the library's own devices. The subtype is not read here and keeps the standard
// value set by close_usb_probe.
bool open_library_probe(std::int32_t m) {
  ProbeFirmwareDevices* library = probe_firmware_devices();
  if (library == nullptr || !library->open_by_serial(library->serial(m))) return false;
  state().driver = Driver::Usbtethra_PIRREL;
  return true;
}

// `length` includes the header, which these drivers do not send. A length no greater than the
// header gives an empty span, and one beyond the buffer is cut to its size.
std::span<const std::uint8_t> command_bytes(std::uint32_t length) {
  const std::uint32_t n = std::min<std::uint32_t>(length, kUsbTethraBufferSize);
  if (n <= kUsbProbeHeaderSize) return {};
  return {state().transfer.data() + kUsbProbeHeaderSize, n - kUsbProbeHeaderSize};
}

bool list_transfer(std::uint32_t length, std::uint32_t timeout_ms) {
  const auto command = command_bytes(length);
  if (!usb::usb_write(command.data(), command.size())) return false;
  // Without an expected reply the transfer ends here, and reply_count stays at the 0 that
  // usb_probe_transfer has set.
  if (!state().reply_expected) return true;
  std::size_t received = 0;
  // The reply overwrites the command in the same buffer, so a caller that needs to repeat the
  // command must build it again.
  if (!usb::usb_read(state().transfer, received, timeout_ms)) return false;
  state().reply_count = static_cast<std::uint32_t>(received);
  return true;
}

bool library_transfer(std::uint32_t length, std::uint32_t timeout_ms) {
  ProbeFirmwareDevices* library = probe_firmware_devices();
  const auto command = command_bytes(length);
  if (library == nullptr || !library->send_packet(command.data(), command.size())) return false;
  if (!state().reply_expected) return true;
  std::size_t received = 0;
  if (!library->receive_packet(state().transfer.data(), state().transfer.size(), received, timeout_ms))
    return false;
  // Limits the count to the buffer size, so a larger number reported by the library cannot send
  // later reads past the end.
  state().reply_count = static_cast<std::uint32_t>(std::min(received, state().transfer.size()));
  return true;
}

}  // namespace

USBTethra_Buffer_Type& usb_transfer_buffer() { return state().transfer; }
USBTethra_Buffer_Type& usb_receive_buffer() { return state().receive; }
std::uint32_t usb_reply_count() { return state().reply_count; }
std::uint32_t usb_reply_position() { return state().reply_position; }
bool usb_reply_expected() { return state().reply_expected; }
void set_usb_reply_expected(bool expected) { state().reply_expected = expected; }
usbtethra_type_type usb_probe_driver() { return state().driver; }
usbtethra_subtype_type usb_probe_subtype() { return state().subtype; }
bool usb_probe_is_mini() { return state().is_mini; }

// A missing library or a negative result counts as no devices. The number is kept until the next
// call, so probe numbering does not shift in between.
void enumerate_usb_probe_library() {
  ProbeFirmwareDevices* library = probe_firmware_devices();
  state().library_count = library ? std::max(0, library->enumerate()) : 0;
}
std::int32_t usb_probe_ftdi_count() { return ftdi_device_count(); }
std::int32_t usb_probe_list_count() {
  return std::clamp(usb::tethra_usb_device_count(), 0, usb::kMaxUsbDevices);
}
std::int32_t usb_probe_library_count() { return state().library_count; }

// Numbers run through the three drivers in turn. With one FTDI probe and two in the USB list, 3
// opens the second list probe and 4 the first library one. The upper limit is the total from the
// last count_usb_probes, so nothing opens before that has run.
bool open_usb_probe(std::int32_t n) {
  close_usb_probe();
  const std::int32_t f = usb_probe_ftdi_count();
  const std::int32_t l = usb_probe_list_count();
  if (n <= 0 || n > usb_probe_count()) return false;
  if (n <= f) {
    if (!ftdi_open_device(n)) return false;
    state().driver = Driver::UsbTethra_FTDI;
    return true;
  }
  if (n <= f + l) return open_list_probe(n - f);
  return open_library_probe(n - f - l);
}

// Closes all three drivers whichever was in use, and so can be called when nothing is open. The
// reply counters are left to the next transfer or purge.
void close_usb_probe() {
  ftdi_close_device();
  usb::close_usb_devices();
  if (ProbeFirmwareDevices* library = probe_firmware_devices()) library->close();
  auto& s = state();
  s.driver = Driver::Usbtethra_none;
  s.subtype = Subtype::subtype_standard;
  s.is_mini = false;
  set_port_is_open(false);
}

void purge_usb_probe() {
  auto& s = state();
  switch (s.driver) {
    case Driver::UsbTethra_FTDI:
      ftdi_purge_device();
      // The wait lasts 200,000 microseconds, a fifth of a second, and blocks the caller.
      busy_wait_microseconds(kPurgeWaitUs);
      break;
    case Driver::Usbtethra_WD:
      // For the buffered drivers, zeroing the counters is enough to discard an unread reply; the
      // bytes themselves stay in the buffer.
      s.reply_count = s.reply_position = 0;
      usb::clear_usb_transfer_status();
      break;
    case Driver::Usbtethra_PIRREL:
      if (ProbeFirmwareDevices* library = probe_firmware_devices()) library->reset();
      s.reply_count = s.reply_position = 0;
      break;
    case Driver::Usbtethra_none:
      break;
  }
}

// The FTDI branch only writes and returns the result of ftdi_write; its reply is fetched later by
// usb_probe_read. The other two do the whole exchange here and return 1 or 0.
std::int32_t usb_probe_transfer(std::uint32_t length, std::uint32_t timeout_ms) {
  auto& s = state();
  switch (s.driver) {
    case Driver::UsbTethra_FTDI:
      return static_cast<std::int32_t>(ftdi_write(length));
    case Driver::Usbtethra_WD:
      // Cleared before sending, so that after a failed exchange no bytes of the previous reply can
      // be read.
      s.reply_count = s.reply_position = 0;
      return list_transfer(length, timeout_ms) ? 1 : 0;
    case Driver::Usbtethra_PIRREL:
      s.reply_count = s.reply_position = 0;
      return library_transfer(length, timeout_ms) ? 1 : 0;
    case Driver::Usbtethra_none:
      return 0;
  }
  return 0;
}

void usb_probe_read(std::uint32_t n) {
  auto& s = state();
  if (s.driver == Driver::UsbTethra_FTDI) {
    ftdi_read(n);
    return;
  }
  if (s.driver == Driver::Usbtethra_none) return;
  // One copy: a shift packet's reply is a thousand bytes and more.
  constexpr auto kSize = static_cast<std::uint32_t>(kUsbTethraBufferSize);
  // Takes the least of what is asked for, what is unread and what is left in the buffer. With 10
  // bytes waiting, a read of 4 leaves 6 at position 4, and a following read of 8 takes just those
  // 6.
  const std::uint32_t taken =
      std::min({n, s.reply_count, s.reply_position < kSize ? kSize - s.reply_position : 0u});
  // Each read starts again at the front of the receive buffer, so the bytes of the previous read
  // must be used first.
  std::copy_n(s.transfer.begin() + s.reply_position, taken, s.receive.begin());
  s.reply_position += taken;
  s.reply_count -= taken;
}

std::uint32_t usb_probe_bytes_available() {
  switch (state().driver) {
    case Driver::UsbTethra_FTDI:
      // A negative queue count is reported as 0, since the cast would turn it into a huge number.
      return static_cast<std::uint32_t>(std::max(0, ftdi_queue_count()));
    case Driver::Usbtethra_WD:
    case Driver::Usbtethra_PIRREL:
      return state().reply_count;
    case Driver::Usbtethra_none:
      return 0;
  }
  return 0;
}

// The meaning of the value depends on the open driver. With no probe open, or with its library
// gone, it is -1.
std::int32_t usb_probe_last_error() {
  switch (state().driver) {
    case Driver::UsbTethra_FTDI:
      return static_cast<std::int32_t>(ftdi_last_status());
    case Driver::Usbtethra_WD:
      return usb::usb_last_status();
    case Driver::Usbtethra_PIRREL: {
      ProbeFirmwareDevices* library = probe_firmware_devices();
      return library ? library->last_error() : -1;
    }
    case Driver::Usbtethra_none:
      return -1;
  }
  return -1;
}

// Uses the same numbering as open_usb_probe. Kinds 2 and 99 ask for the description; kind 1 asks
// for the serial, as does kind 3 for FTDI and library probes. An unknown number or kind gives an
// empty text.
ShortStr255 get_usb_probe_info(std::int32_t n, std::int32_t kind) {
  const std::int32_t f = usb_probe_ftdi_count();
  const std::int32_t l = usb_probe_list_count();
  const bool serial_kind = kind == 1 || kind == 3;
  if (n >= 1 && n <= f && n <= kFtdiMaxDevices) {
    if (serial_kind) return ftdi_serial(n);
    return kind == 2 || kind == 99 ? ftdi_description(n) : ShortStr255();
  }
  if (n > f && n <= f + l) {
    const std::string description = probe_table().descriptions[table_index(n - f)].str();
    if (kind == 1) return ShortStr255(probe_table().serials[table_index(n - f)]);
    // A list probe's description holds several comma-separated words, and the kind picks one by
    // position. Kind 3 is therefore the third word here, not the serial; 99 gives the whole text.
    if (kind >= 2 && kind <= 7) return extract_word(static_cast<std::size_t>(kind), description, ",");
    return kind == 99 ? ShortStr255(description) : ShortStr255();
  }
  ProbeFirmwareDevices* library = probe_firmware_devices();
  if (library != nullptr && n > f + l && n <= f + l + usb_probe_library_count()) {
    if (serial_kind) return library->serial(n - f - l);
    return kind == 2 || kind == 99 ? library->description(n - f - l) : ShortStr255();
  }
  return ShortStr255();
}

ShortStr255 get_usb_probe_serial(std::int32_t n) { return get_usb_probe_info(n, 1); }
ShortStr255 get_usb_probe_description(std::int32_t n) { return get_usb_probe_info(n, 2); }

}  // namespace kv::transport

// Escape-7 packets through the library's special-feature entry, and the
// library's devices as the USB probe layer's driver kind 2.
#include <algorithm>
#include <string>

#include "kv/probe/pirrel_binding.h"
#include "kv/trace_log.h"
#include "kv/transport/transport_hooks.h"
#include "pirrel_state.h"

using kv::transport::ProbeFirmwareDevices;

namespace kv::probe {
namespace {

using probe_detail::pirrel_state;

// Carries escape-7 packets to the probe-firmware library and presents that library's devices
// through the generic driver interface. pirrel_sendpacket sorts a packet by its second byte, runs
// the exchange at once and leaves the reply in the shared state. pirrel_receivepacket then copies
// that reply out, so a send has to come before its receive. PirrelDevices holds no data of its own
// and forwards to the binding functions, so a new send overwrites the previous reply whichever way
// it was made.
constexpr std::uint8_t kClassLocal = 0;
constexpr std::uint8_t kClassPassed = 1;
constexpr std::uint8_t kClassRefused = 2;

std::uint8_t command_class_of(std::uint8_t sub_command) {
  switch (sub_command) {
    case 0:
    case 1:
    case 2:
    case 5:
    case 16:
    case 17:
    case 51:
    case 52:
    case 112:
    case 170:
      return kClassPassed;
    case 10:
      return kClassLocal;
    default:
      return kClassRefused;
  }
}

class PirrelDevices final : public ProbeFirmwareDevices {
 public:
  bool load_tried() override { return pirrel_load_attempted(); }
  void load() override { external_load_pirrel_library(); }
  std::int32_t enumerate() override {
    pirrel_enumerate_usb_devices();
    return pirrel_number_of_devices();
  }
  ShortStr255 serial(std::int32_t n) override { return pirrel_device(n).serial; }
  ShortStr255 description(std::int32_t n) override { return pirrel_device(n).description; }
  bool open_by_serial(std::string_view serial) override { return pirrel_open_device(serial); }
  void close() override { pirrel_close_device(); }
  void reset() override { pirrel_reset_device(); }
  bool send_packet(const std::uint8_t* bytes, std::size_t length) override {
    // A size_t of 0x80000000 or more would turn negative in the cast and slip under the upper
    // limit test in pirrel_sendpacket.
    return pirrel_sendpacket(bytes, static_cast<std::int32_t>(std::min<std::size_t>(length, 0x7FFFFFFF)));
  }
  bool receive_packet(std::uint8_t* buffer, std::size_t capacity, std::size_t& length,
                      std::uint32_t timeout_ms) override {
    std::uint8_t reply[kMaxPirrelReceiveLength]{};
    std::int32_t n = 0;
    if (!pirrel_receivepacket(reply, n, timeout_ms)) return false;
    // Reply bytes beyond the caller's capacity are dropped, and the call still returns true.
    length = std::min<std::size_t>(static_cast<std::size_t>(n), capacity);
    std::copy_n(reply, length, buffer);
    return true;
  }
  std::int32_t last_error() override { return pirrel_last_error_status(); }
};

}  // namespace

std::uint8_t pirrel_last_command_class() { return pirrel_state().command_class; }

bool pirrel_sendpacket(const std::uint8_t* packet, std::int32_t length) {
  auto& s = pirrel_state();
  if (!s.library_loaded) {
    debug_log("pirrel_sendpacket(" + std::to_string(length) + ") Early Exit - DLL is not loaded.");
    return false;
  }
  if (length > kMaxPirrelSendLength) {
    debug_log("Pirrel_sendpacket: Error... Pirrel packet too large " + std::to_string(length) + " bytes");
    return false;
  }
  std::fill_n(s.exchange.begin(), 5, 0);
  s.data_length = 0;
  s.command_class = kClassRefused;
  // A packet shorter than two bytes, or with another first byte, stays refused because it has no
  // sub-command to classify.
  if (length >= 2 && packet[0] == 7) s.command_class = command_class_of(packet[1]);
  bool good = false;
  if (s.command_class == kClassPassed) {
    // Only the caller's bytes: a short packet must not read past its end.
    std::copy_n(packet + 1, length - 1, s.exchange.begin() + 1);
    // The escape byte and the sub-command are not data: {7, 1, v} gives a length of 1, with v at
    // index 2 of the buffer.
    s.data_length = length - 2;
    s.last_error_status = s.api.exchange(packet[1], &s.data_length, s.exchange.data() + 2);
    good = s.last_error_status == pirrel_error_ok;
    // The library can change this length, so it is bounded to 62. With the marker added below it
    // is at most 63, and the receive copy, which starts at index 1, still ends inside the 64-byte
    // buffer.
    s.data_length =
        std::clamp<std::int32_t>(s.data_length, 0, static_cast<std::int32_t>(s.exchange.size()) - 2);
  } else if (s.command_class == kClassLocal) {
    good = true;
  } else {
    debug_log("ERROR - Command is Pirrel_ILLEGAL.");
  }
  if (good) {
    // A good reply starts with 0xEE in place of the sub-command, so the length grows by one. A
    // local command yields just this byte.
    s.exchange[1] = 0xEE;
    ++s.data_length;
  } else {
    s.exchange[1] = 0;
  }
  return good;
}

// The timeout goes unused because the reply was already stored during the send. Nothing is
// consumed, so a second call returns the same bytes.
bool pirrel_receivepacket(std::uint8_t* reply, std::int32_t& length, std::uint32_t) {
  auto& s = pirrel_state();
  if (!s.library_loaded) {
    debug_log("pirrel_receivepacket Early Exit - DLL is not loaded.");
    return false;
  }
  length = s.data_length;
  if (length > kMaxPirrelReceiveLength) {
    debug_log("Pirrel_receivepacket: Error... incoming Pirrel packet too large " + std::to_string(length) +
              " bytes");
    return false;
  }
  std::copy_n(s.exchange.begin() + 1, std::max(length, 0), reply);
  return true;
}

ProbeFirmwareDevices& pirrel_probe_firmware_devices() {
  static PirrelDevices devices;
  return devices;
}

}  // namespace kv::probe

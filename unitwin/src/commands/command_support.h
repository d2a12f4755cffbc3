// What every command routine shares: its log lines, the hardware it runs on
// and the repeat-until-HS_GOOD frame of a probe command.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kv/unitwin/cable_link.h"

namespace kv::unitwin::command_detail {

// The routine's name and arguments after the handshake prefix, while the
// debug log is on.
void log_command(std::string_view text);
void log_result(std::uint32_t value, int hex_digits);
void log_line(std::string_view text);
std::string hex(std::uint32_t value, int digits);

// One reply word (RECV16), high byte first.
std::uint16_t receive_word();

bool on_cable();
bool on_usb_probe();
bool on_programmer();
// A USB probe driven through the probe-firmware library.
bool on_probe_firmware_library();
// A USB probe driven through the USB driver kit.
bool on_usb_driver_kit();

// While it lives, HS_GOOD answers TRUE without looking at the link.
class HandshakeCheckOff {
 public:
  HandshakeCheckOff() : saved_(handshake_check_enabled()) { set_handshake_check_enabled(false); }
  ~HandshakeCheckOff() { set_handshake_check_enabled(saved_); }
  HandshakeCheckOff(const HandshakeCheckOff&) = delete;
  HandshakeCheckOff& operator=(const HandshakeCheckOff&) = delete;

 private:
  bool saved_;
};

// Runs `send` until HS_GOOD answers TRUE; HS_GOOD raises CommandException
// when the link has failed.
template <typename Send>
void until_hs_good(Send&& send) {
  do {
    send();
  } while (!HS_GOOD());
}

}  // namespace kv::unitwin::command_detail

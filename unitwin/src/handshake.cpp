// The link check that ends a command, the log prefix, the block size.
#include <string>

#include "kv/command_exception.h"
#include "kv/kstring.h"
#include "kv/trace_log.h"
#include "kv/transport/usb_probe_io.h"
#include "kv/unitwin/cable_link.h"

using kv::transport::usb_probe_driver;
using kv::transport::usb_probe_last_error;
using kv::transport::usbtethra_type_type;

namespace kv::unitwin {
namespace {

constexpr int kClosedTraceLevels = 5;
constexpr std::int32_t kProbeFirmwareLibraryBlock = 56;
constexpr std::int32_t kUsbProbeBlock = 1008;
constexpr std::int32_t kOtherHardwareBlock = 1200;

// A zero HS_ERROR fails the link for every hardware kind; the USB probe's own last error counts
// only while KVUSBTethra is current.
bool link_good() {
  if (HS_ERROR() == 0) return false;
  return current_hardware_type() != KVhardware_type::KVUSBTethra || usb_probe_last_error() == 0;
}

ShortStr255 high_byte_hex(std::uint16_t value) { return hex_byte(static_cast<std::uint8_t>(value >> 8)); }

}  // namespace

// Returns true or throws, never false, so a caller needs no branch on the result. With the check
// disabled it returns true without looking at the link.
bool HS_GOOD() {
  if (!handshake_check_enabled() || link_good()) return true;
  if (debug_log_active())
    debug_log(std::string(format_handshake_state().view()) +
              "HS_GOOD: An ERROR has occured. Will Attempt to recover.");
  // Leaves five trace levels before the throw, whether or not the log is active.
  for (int i = 0; i < kClosedTraceLevels; ++i) debug_log_leave();
  throw CommandException("");
}

// Shows only the high byte of each word: 0x1234 is shifted to 0x12 and the low byte appears as
// "xx".
ShortStr255 format_handshake_state() {
  return ShortStr255("(HC=$" + high_byte_hex(handshake_reload()).str() + "xx/HE=$" +
                     high_byte_hex(HS_ERROR()).str() + "xx)");
}

std::int32_t max_block_size() {
  if (current_hardware_type() != KVhardware_type::KVUSBTethra) return kOtherHardwareBlock;
  return usb_probe_driver() == usbtethra_type_type::Usbtethra_PIRREL ? kProbeFirmwareLibraryBlock
                                                                     : kUsbProbeBlock;
}

}  // namespace kv::unitwin

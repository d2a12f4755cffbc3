// Reply frames as a USB device sends them, decoded as the libusb and the
// driver-kit paths both decode them. The first byte sizes the caller's buffer.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "kv/usb/usb_frames.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::vector<std::uint8_t> destination(std::size_t{data[0]} * 8);
  const std::span<const std::uint8_t> frame(data + 1, size - 1);
  const kv::usb::UsbReplyKind kind = kv::usb::usb_reply_kind(frame);
  const std::optional<std::size_t> payload = kv::usb::copy_usb_reply_payload(frame, destination);
  if (!payload) return 0;
  const std::size_t room = kind == kv::usb::UsbReplyKind::long_reply ? kv::usb::kUsbLongPayloadLimit
                                                                     : kv::usb::kUsbShortPayloadLimit;
  if (kind == kv::usb::UsbReplyKind::unknown || *payload > room || *payload > destination.size())
    __builtin_trap();
  return 0;
}

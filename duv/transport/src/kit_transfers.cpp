// Request and reply frames over the kit's bulk transfers, with the kit
// path's own retry rule.
#include <algorithm>
#include <cstring>

#include "kit_entries.h"
#include "kv/host_services.h"
#include "kv/packed.h"
#include "kv/time_base.h"
#include "kv/trace_log.h"
#include "kv/usb/usb_frames.h"

namespace kv::transport {

using kit_detail::state;

namespace {

constexpr std::size_t kShortFrame = 256;
// Four bytes of each frame are header: two marker bytes and a two-byte length. That leaves 252
// bytes of payload in a short frame.
constexpr std::size_t kShortPayload = kShortFrame - 4;
constexpr std::size_t kLongPayload = kKitFrameBufferSize - 4;
constexpr const char* kNilDevice = "Error - usb transmission with nil pointer for device.";

// Fetches the remaining 1024 bytes of a long reply in four parts placed behind the first 256, so
// the frame must hold 1280 bytes. A failed part ends the loop, and a short one keeps the total
// below 1024; both make the result false.
bool receive_reply_rest(WDU_DEVICE_HANDLE device, std::uint8_t* frame, std::uint32_t timeout_ms) {
  std::uint32_t total = 0;
  for (int part = 0; part < 4; ++part) {
    std::uint32_t moved = 0;
    if (wdusb_transfer_retry(device, kKitReplyPipe, 1, 0, frame + kShortFrame + total, kShortFrame, moved,
                             timeout_ms) != kKitStatusSuccess)
      break;
    total += moved;
  }
  return total == 4 * kShortFrame;
}

}  // namespace

// Repeats a failed transfer with a pause that grows by a fixed step each time. Success, a timeout
// and a missing kit end it at once. The time limit is tested only before a repeat, so the last
// attempt can run past it by its own timeout. On return, moved belongs to the last attempt alone.
std::uint32_t wdusb_transfer_retry(WDU_DEVICE_HANDLE device, std::uint32_t pipe, std::uint32_t read,
                                   std::uint32_t options, void* buffer, std::uint32_t size,
                                   std::uint32_t& moved, std::uint32_t timeout_ms) {
  const std::int64_t start = get_time_microseconds();
  // Computed in 64 bits: a timeout of 5,000,000 ms is 5,000,000,000 microseconds, more than 32
  // bits can hold.
  const std::int64_t limit = std::int64_t{timeout_ms} * 1000;
  std::int64_t wait = kKitRetryFirstWaitUs;
  std::uint32_t status = wdu_transfer_bulk(device, pipe, read, options, buffer, size, moved, timeout_ms);
  // Without the kit a retry could never succeed.
  while (status != kKitStatusSuccess && status != kKitStatusTimeout && status != kKitNotLoadedStatus &&
         get_time_microseconds() - start <= limit) {
    busy_wait_microseconds(wait);
    wait += kKitRetryWaitStepUs;
    status = wdu_transfer_bulk(device, pipe, read, options, buffer, size, moved, timeout_ms);
  }
  state().last_status = status;
  return status;
}

// Wraps the payload in a frame and sends the frame at its full size, whatever the payload length.
// 252 bytes go out as a 256-byte frame starting AA 55 00 FC; 253 bytes need the long frame,
// starting BB 66 00 FD. A length of 0 is allowed and sends a bare header.
bool wdusb_send_packet(WDU_DEVICE_HANDLE device, const std::uint8_t* payload, std::size_t length) {
  if (device == nullptr) {
    wdusb_log(kNilDevice);
    return false;
  }
  // Cut to the frame, a command would reach the device short: refused whole,
  // as on the libusb path.
  if (length > kLongPayload) {
    state().last_status = kKitStatusTimeout;
    wdusb_log("Error - usb packet of " + std::to_string(length) + " bytes is longer than " +
              std::to_string(kLongPayload) + ", not sent.");
    return false;
  }
  auto& frame = state().frame;
  // The buffer still holds the previous request or reply, and the whole frame is sent, so the part
  // behind the payload has to be zeroed.
  frame.fill(0);
  const bool long_frame = length > kShortPayload;
  const std::size_t n = length;
  frame[0] = long_frame ? 0xBB : 0xAA;
  frame[1] = long_frame ? 0x66 : 0x55;
  write_be16(&frame[2], static_cast<std::uint16_t>(n));
  if (n != 0) std::memcpy(&frame[4], payload, n);
  std::uint32_t moved = 0;
  const std::uint32_t size = long_frame ? kKitFrameBufferSize : kShortFrame;
  return wdusb_transfer_retry(device, kKitRequestPipe, 0, 0, frame.data(), size, moved,
                              usb::usb_retry_timeout_ms) == kKitStatusSuccess;
}

// Reads the first 256 bytes, lets their header decide whether more follow, and copies out the
// payload. On failure length is 0. The destination must have room for kLongPayload bytes even if a
// short reply is expected. The timeout applies to each transfer, and a long reply takes five.
bool wdusb_receive_packet(WDU_DEVICE_HANDLE device, std::uint8_t* destination, std::size_t& length,
                          std::uint32_t timeout_ms) {
  length = 0;
  if (device == nullptr) {
    wdusb_log(kNilDevice);
    return false;
  }
  auto& frame = state().frame;
  std::uint32_t moved = 0;
  if (wdusb_transfer_retry(device, kKitReplyPipe, 1, 0, frame.data(), kShortFrame, moved, timeout_ms) !=
          kKitStatusSuccess ||
      moved != kShortFrame)
    return false;
  const usb::UsbReplyKind kind = usb::usb_reply_kind(std::span(frame).first(kShortFrame));
  if (kind == usb::UsbReplyKind::unknown) return false;
  const bool is_long = kind == usb::UsbReplyKind::long_reply;
  if (is_long && !receive_reply_rest(device, frame.data(), timeout_ms)) return false;
  // The caller's buffer holds any payload of the frame.
  const std::optional<std::size_t> payload =
      usb::copy_usb_reply_payload(std::span(frame).first(is_long ? kKitFrameBufferSize : kShortFrame),
                                  std::span(destination, kLongPayload));
  if (!payload) return false;
  length = *payload;
  return true;
}

// Reads length bytes in parts of at most chunk; a chunk of 0 means one single transfer. For 1000
// bytes in chunks of 256 the parts are 256, 256, 256 and 232. The first failing part ends the read
// and its status is returned.
std::uint32_t wdusb_read_bulk(WDU_DEVICE_HANDLE device, std::uint8_t* destination, std::uint32_t length,
                              std::uint32_t& got, std::uint32_t timeout_ms, std::uint32_t chunk) {
  got = 0;
  // No device: a failure, never a read of nothing that looks like success.
  if (device == nullptr) {
    wdusb_log(kNilDevice);
    return kKitStatusTimeout;
  }
  if (chunk == 0) chunk = length;
  for (std::uint32_t offset = 0; offset < length; offset += chunk) {
    const std::uint32_t part = std::min(chunk, length - offset);
    std::uint32_t moved = 0;
    const std::uint32_t status =
        wdusb_transfer_retry(device, kKitReplyPipe, 1, 0, destination + offset, part, moved, timeout_ms);
    // Added before the status is tested, so on failure got also includes what the failing part
    // delivered.
    got += moved;
    if (status != kKitStatusSuccess) return status;
  }
  return 0;
}

// Must run while the kit is still loaded, or the handle is dropped without the kit being told. The
// pause of 10 ms follows only a real release, and a second call finds no handle and skips both.
void wdusb_close_device() {
  auto& s = state();
  s.transfer_state = {};
  if (s.device != nullptr) {
    wdu_uninit(s.device);
    busy_wait_microseconds(10'000);
  }
  s.device = nullptr;
}

std::uint32_t kit_last_status() { return state().last_status; }
WDU_DEVICE_HANDLE kit_device_handle() { return state().device; }
void set_kit_device_handle(WDU_DEVICE_HANDLE device) { state().device = device; }

void wdusb_log(const std::string& text) { debug_log(text); }
void wdusb_show_and_log(const std::string& text) {
  write_status_line(text);
  debug_log(text);
}

}  // namespace kv::transport

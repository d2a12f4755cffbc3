// Request and reply frames over the bulk pipes, raw block reads and the
// stale-reply drain. One frame buffer serves every device.
#include "kv/usb/usb_frames.h"
#include "kv/unit_state.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "kv/kstring.h"
#include "kv/packed.h"
#include "kv/trace_log.h"
#include "kv/usb/libusb_binding.h"
#include "usb_log.h"

namespace kv::usb {
namespace {

// Exchanges fixed-size frames over two bulk pipes: two marker bytes, a big-endian payload length,
// then the payload. A send builds its frame in the shared buffer and writes it whole or in short
// pieces, as the device requires. A receive reads one short frame first, because its marker tells
// whether a long reply continues. Raw block reads skip the framing and fill the caller's memory
// directly. Since buffer and status are shared, an exchange has to finish, with its payload copied
// out, before another begins.
constexpr std::uint8_t kShortReplyHeader[2] = {0x99, 0x66};
constexpr std::uint8_t kLongReplyHeader[2] = {0x88, 0xA5};
constexpr std::size_t kLongReplyRest = kUsbLongFrameSize - kUsbShortFrameSize;  // 1024
constexpr std::size_t kStaleReplyReads = 5;
constexpr std::uint32_t kStaleReplyTimeoutMs = 10;
constexpr std::uint16_t kStaleReplyRelease = 0x0200;

struct UsbFramesState {
  std::array<std::uint8_t, kUsbLongFrameSize> frame{};
  // Set by failed transfers and by an oversized send, and cleared by the next valid send or an
  // explicit reset. A receive that fails on its length or marker leaves it alone, so judge a
  // receive by its return value.
  std::uint32_t last_transfer_status = 0;
};

UsbFramesState& state() {
  static UnitState<UsbFramesState> s;
  return *s;
}

void log_nil_device() { usb_log("Error - usb transmission with nil pointer for device."); }

bool is_stand_alone_programmer(std::uint16_t product_id) { return product_id >= 1 && product_id <= 8; }

bool has_header(const std::uint8_t* frame, const std::uint8_t (&header)[2]) {
  return frame[0] == header[0] && frame[1] == header[1];
}

// A long frame for a device that cannot take it whole goes out in short pieces: 1280 bytes in
// pieces of 256 make five writes. The timeout applies to each piece, so the whole may take five
// times as long.
bool write_frame(const wdusbDeviceObject& device, std::size_t frame_size, std::uint32_t timeout_ms) {
  const std::uint8_t* frame = state().frame.data();
  const int timeout = static_cast<int>(timeout_ms);
  if (frame_size == kUsbShortFrameSize || usb_device_takes_whole_frames(device))
    return libusb_bulk_write(device.handle, kUsbRequestEndpoint, frame, static_cast<int>(frame_size),
                             timeout) >= 0;
  for (std::size_t offset = 0; offset < frame_size; offset += kUsbShortFrameSize)
    if (libusb_bulk_write(device.handle, kUsbRequestEndpoint, frame + offset, kUsbShortFrameSize, timeout) <
        0)
      return false;
  return true;
}

// Reads `size` bytes of the reply pipe into the frame buffer at `offset`;
// a negative result marks the transfer status.
int read_into_frame(const wdusbDeviceObject& device, std::size_t offset, std::size_t size,
                    std::uint32_t timeout_ms) {
  int result = libusb_bulk_read(device.handle, kUsbReplyEndpoint, state().frame.data() + offset,
                                static_cast<int>(size), static_cast<int>(timeout_ms));
  if (result < 0) state().last_transfer_status = kUsbTransferFailedStatus;
  return result;
}

// The other 1024 bytes of a long reply; false after logging the failure.
bool read_long_reply_rest(const wdusbDeviceObject& device, std::uint32_t timeout_ms,
                          std::size_t& transferred) {
  std::size_t rest = 0;
  const std::size_t piece = usb_device_takes_whole_frames(device) ? kLongReplyRest : kUsbShortFrameSize;
  for (std::size_t offset = 0; offset < kLongReplyRest; offset += piece) {
    // The first short frame is already in the buffer, so the rest goes behind it: offsets 256,
    // 512, 768 and 1024 when read in pieces.
    int result = read_into_frame(device, kUsbShortFrameSize + offset, piece, timeout_ms);
    if (result < 0) {
      usb_log("Receive WDUSB_ERROR");
      // Pieces that arrived before the failure still count, so that the caller's log shows how far
      // the reply got.
      transferred += rest;
      return false;
    }
    rest += static_cast<std::size_t>(result);
  }
  transferred += rest;
  // A piece may come up short without an error; the sum is what reveals it.
  if (rest == kLongReplyRest) return true;
  usb_log("ERROR in USB KEY1280 during reception in WDUSB_MAIN");
  return false;
}

bool receive_frame(const wdusbDeviceObject& device, std::span<std::uint8_t> destination, std::size_t& length,
                   std::uint32_t timeout_ms, std::size_t& transferred) {
  int first = read_into_frame(device, 0, kUsbShortFrameSize, timeout_ms);
  if (first < 0) {
    usb_log("Read : ReadWritePipesMenu: WDU_Transfer() failed. tempBytesTransferred=0 ");
    return false;
  }
  transferred = static_cast<std::size_t>(first);
  if (transferred != kUsbShortFrameSize) {
    usb_log("ERROR in packet receive length WDUSB_MAIN. BytesTransferred=" + std::to_string(transferred));
    return false;
  }
  const std::span<const std::uint8_t> frame(state().frame);
  // Only the first transfer is examined, because the buffer behind it may still hold bytes of an
  // earlier long frame.
  const UsbReplyKind kind = usb_reply_kind(frame.first(kUsbShortFrameSize));
  if (kind == UsbReplyKind::unknown) {
    usb_log("Receive ERROR in USB KEY256 during reception OR TIMEOUT in WDUSB_MAIN");
    return false;
  }
  if (kind == UsbReplyKind::long_reply && !read_long_reply_rest(device, timeout_ms, transferred))
    return false;
  const std::optional<std::size_t> payload = copy_usb_reply_payload(
      frame.first(kind == UsbReplyKind::long_reply ? kUsbLongFrameSize : kUsbShortFrameSize), destination);
  if (!payload) {
    usb_log("Receive ERROR : DATA LENGTH ERROR IN USB DATA RECEPTION.");
    return false;
  }
  length = *payload;
  return true;
}

}  // namespace

UsbReplyKind usb_reply_kind(std::span<const std::uint8_t> first_transfer) {
  // The size test comes before the marker bytes are read, so an empty or short span is unknown and
  // not an out-of-range read.
  if (first_transfer.size() < kUsbShortFrameSize) return UsbReplyKind::unknown;
  if (has_header(first_transfer.data(), kLongReplyHeader)) return UsbReplyKind::long_reply;
  if (has_header(first_transfer.data(), kShortReplyHeader)) return UsbReplyKind::short_reply;
  return UsbReplyKind::unknown;
}

// The length must not exceed kUsbLongPayloadLimit, which usb_send_packet checks beforehand; here
// it would overrun the frame. For known releases both marker bytes are one higher, so AA 55
// becomes AB 56. The return value is the number of bytes to write, not the payload length.
std::size_t build_usb_request_frame(const wdusbDeviceObject& device, const std::uint8_t* payload,
                                    std::size_t length, std::span<std::uint8_t, kUsbLongFrameSize> frame) {
  const bool known = usb_is_known_release(device.release_number);
  const bool is_long = length > kUsbShortPayloadLimit;
  if (is_long) {
    frame[0] = known ? 0xBC : 0xBB;
    frame[1] = known ? 0x67 : 0x66;
  } else {
    frame[0] = known ? 0xAB : 0xAA;
    frame[1] = known ? 0x56 : 0x55;
  }
  // A length of 300 is stored as 01 2C.
  write_be16(frame.data() + 2, static_cast<std::uint16_t>(length));
  // The test lets a null payload go with length 0, which memcpy does not permit.
  if (length != 0) std::memcpy(frame.data() + kUsbFrameHeaderSize, payload, length);
  return is_long ? kUsbLongFrameSize : kUsbShortFrameSize;
}

// An empty payload is a success with value 0, so callers must test for nullopt and not for zero.
std::optional<std::size_t> copy_usb_reply_payload(std::span<const std::uint8_t> frame,
                                                  std::span<std::uint8_t> destination) {
  const UsbReplyKind kind = usb_reply_kind(frame);
  if (kind == UsbReplyKind::unknown) return std::nullopt;
  const bool is_long = kind == UsbReplyKind::long_reply;
  if (frame.size() < (is_long ? kUsbLongFrameSize : kUsbShortFrameSize)) return std::nullopt;
  const std::size_t payload = read_be16(frame.data() + 2);
  // The length comes from the device, so it is held against both the frame's limit and the
  // destination before the copy. A reply too big for the destination is refused, not cut short.
  if (payload > (is_long ? kUsbLongPayloadLimit : kUsbShortPayloadLimit) || payload > destination.size())
    return std::nullopt;
  std::memcpy(destination.data(), frame.data() + kUsbFrameHeaderSize, payload);
  return payload;
}

// Sending and long replies both ask this, so the two directions split frames alike. Product ids 1
// to 8 and 136 to 141 qualify, as does any product with a known release.
bool usb_device_takes_whole_frames(const wdusbDeviceObject& device) {
  const std::uint16_t id = device.product_id;
  return is_stand_alone_programmer(id) || (id >= 136 && id <= 141) ||
         usb_is_known_release(device.release_number);
}

bool usb_send_packet(const wdusbDeviceObject* device, const std::uint8_t* payload, std::size_t length,
                     std::uint32_t timeout_ms) {
  if (device == nullptr) {
    log_nil_device();
    return false;
  }
  // An empty payload is refused without a log line or a change of status.
  if (length == 0) return false;
  if (length > kUsbLongPayloadLimit) {
    state().last_transfer_status = kUsbTransferFailedStatus;
    usb_log("Error - usb packet of " + std::to_string(length) + " bytes is longer than " +
            std::to_string(kUsbLongPayloadLimit) + ", not sent.");
    return false;
  }
  const std::size_t frame_size = build_usb_request_frame(*device, payload, length, state().frame);
  // Cleared before the write, so the result speaks for this send and not for an older failure.
  state().last_transfer_status = 0;
  if (!write_frame(*device, frame_size, timeout_ms)) state().last_transfer_status = kUsbTransferFailedStatus;
  return state().last_transfer_status == 0;
}

bool usb_receive_packet(const wdusbDeviceObject* device, std::span<std::uint8_t> destination,
                        std::size_t& length, std::uint32_t timeout_ms) {
  // Stays 0 on every failure, as it is set only once a payload has been copied.
  length = 0;
  if (device == nullptr) {
    log_nil_device();
    return false;
  }
  std::size_t transferred = 0;
  if (receive_frame(*device, destination, length, timeout_ms, transferred)) return true;
  usb_log("libusb_list_or_open_device : Receive Failed. BytesTransferred=$" +
          hex_long(static_cast<std::uint32_t>(transferred)).str() + " wdusb_dwerror=$" +
          hex_long(state().last_transfer_status).str());
  return false;
}

// Length 100 with chunk 64 reads 64 and then 36 bytes; chunk 0 asks for everything at once. A
// return of 0 means that no read failed, not that all bytes came, so compare got with length.
// After a failure, got holds what arrived before it.
std::uint32_t usb_read_bulk(const wdusbDeviceObject* device, std::uint8_t* destination, std::size_t length,
                            std::size_t& got, std::uint32_t timeout_ms, std::size_t chunk) {
  got = 0;
  if (device == nullptr) {
    log_nil_device();
    return kUsbTransferFailedStatus;
  }
  if (chunk == 0) chunk = length;
  std::size_t offset = 0;
  while (offset < length) {
    const std::size_t piece = std::min(chunk, length - offset);
    int result = libusb_bulk_read(device->handle, kUsbReplyEndpoint, destination + offset,
                                  static_cast<int>(piece), static_cast<int>(timeout_ms));
    if (result < 0) {
      state().last_transfer_status = kUsbTransferFailedStatus;
      return state().last_transfer_status;
    }
    got += static_cast<std::size_t>(result);
    // Advances by the size asked for, not received: after a short first read of 60 bytes, the
    // second still lands at 64 and got ends at 96.
    offset += piece;
  }
  return 0;
}

bool usb_read_block(const wdusbDeviceObject* device, std::uint8_t* destination, std::size_t length,
                    std::uint32_t timeout_ms) {
  if (device == nullptr) {
    log_nil_device();
    return false;
  }
  std::size_t got = 0;
  // Both tests are needed, since a short read is no error to usb_read_bulk.
  return usb_read_bulk(device, destination, length, got, timeout_ms, kUsbBlockReadChunk) == 0 &&
         got == length;
}

// Applies to product ids 1 to 8 at release 0x0200, once per record. The interface must be claimed
// already. Five reads of 10 ms bound the wait to about 50 ms.
void drain_stale_replies(wdusbDeviceObject& device) {
  if (!is_stand_alone_programmer(device.product_id) || device.release_number != kStaleReplyRelease ||
      device.stale_replies_drained)
    return;
  for (std::size_t i = 0; i < kStaleReplyReads; ++i) {
    // Reads directly and not through read_into_frame, because the timeout of an empty pipe is
    // expected here and must not be recorded as a failed transfer.
    int result = libusb_bulk_read(device.handle, kUsbReplyEndpoint, state().frame.data(), kUsbShortFrameSize,
                                  kStaleReplyTimeoutMs);
    if (result <= 0) break;
  }
  device.stale_replies_drained = true;
}

void reset_libusb_status() { state().last_transfer_status = 0; }
std::uint32_t libusb_status() { return state().last_transfer_status; }

}  // namespace kv::usb

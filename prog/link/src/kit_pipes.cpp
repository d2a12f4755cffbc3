// Request and reply frames on the kit's pipes, with the marker set by the
// device's release and the transfer sizes by its kind, and block reads.
#include <array>
#include <cstdio>
#include <string>

#include "kit_frames.h"
#include "kv/prog/link/usb_driver_kit.h"
#include "kv/transport/wdusb_kit.h"
#include "kv/usb/usb_frames.h"

namespace kv::prog {
namespace {

using transport::kKitReplyPipe;
using transport::kKitRequestPipe;
using transport::kKitStatusSuccess;
using usb::kUsbShortFrameSize;

using Frame = std::array<std::uint8_t, usb::kUsbLongFrameSize>;

constexpr std::uint32_t kShortFrame = kUsbShortFrameSize;
// What a long reply still has to deliver after its first, short transfer.
constexpr std::uint32_t kLongReplyRest = usb::kUsbLongFrameSize - kUsbShortFrameSize;
// From large to small, because usb_read_block moves on to the next size only when one is refused.
constexpr std::uint32_t kBlockChunks[] = {0x4000, 4096, 1024};
constexpr int kDrainReads = 5;
constexpr std::uint32_t kDrainTimeoutMs = 10;
constexpr std::uint16_t kDrainRelease = 0x0200;

void log_transfer_failure(const char* direction, std::uint32_t status) {
  char line[120];
  std::snprintf(line, sizeof line, "%s : ReadWritePipesMenu: WDU_Transfer() failed: error $%x", direction,
                status);
  transport::wdusb_log(line);
  // The kit may have no text for a status, and a null must not reach the string concatenation.
  const char* text = transport::wdu_stat2str(status);
  transport::wdusb_log(std::string(direction) + " : (\"" + (text != nullptr ? text : "") + "\")");
}

std::uint32_t transfer(const usb::wdusbDeviceObject& device, std::uint32_t pipe, std::uint8_t* bytes,
                       std::uint32_t size, std::uint32_t& moved, std::uint32_t timeout_ms) {
  // The direction follows from the pipe: 1 for the reply pipe, 0 for the request pipe.
  const std::uint32_t read = pipe == kKitReplyPipe ? 1 : 0;
  return transport::wdusb_transfer_retry(kit_handle_of(device), pipe, read, 0, bytes, size, moved,
                                         timeout_ms);
}

// Every piece of the frame while the ones before went through.
std::uint32_t write_in_pieces(const usb::wdusbDeviceObject& device, std::uint8_t* frame, std::uint32_t size,
                              std::uint32_t piece) {
  std::uint32_t status = kKitStatusSuccess;
  // Each transfer takes a full piece, so size must be a multiple of piece or the last one would
  // run past the frame. The first failure ends the loop and its status is returned.
  for (std::uint32_t offset = 0; offset < size && status == kKitStatusSuccess; offset += piece) {
    std::uint32_t moved = 0;
    status = transfer(device, kKitRequestPipe, frame + offset, piece, moved, kKitWriteTimeoutMs);
  }
  return status;
}

// The 1024 bytes after the first transfer of a long reply; false when fewer came.
bool read_long_reply_rest(const usb::wdusbDeviceObject& device, std::uint8_t* rest,
                          std::uint32_t timeout_ms) {
  // Devices that take whole frames deliver the rest in one transfer, the others in short frames.
  // The timeout applies to each transfer, not to the sum.
  const std::uint32_t piece = usb::usb_device_takes_whole_frames(device) ? kLongReplyRest : kShortFrame;
  std::uint32_t total = 0;
  for (std::uint32_t offset = 0; offset < kLongReplyRest; offset += piece) {
    std::uint32_t moved = 0;
    const std::uint32_t status = transfer(device, kKitReplyPipe, rest + offset, piece, moved, timeout_ms);
    if (status != kKitStatusSuccess) {
      log_transfer_failure("Read", status);
      return false;
    }
    total += moved;
  }
  // Pieces go to fixed offsets, so a short one leaves a gap in the buffer; comparing the total
  // catches that.
  return total == kLongReplyRest;
}

}  // namespace

// The counterpart of set_kit_handle: gives back the kit's handle kept in the libusb-typed field.
WD_HANDLE kit_handle_of(const usb::wdusbDeviceObject& device) { return device.handle; }

namespace kit_detail {

bool write_frame(const usb::wdusbDeviceObject& device, const std::uint8_t* data, std::uint32_t n) {
  // Cut to the frame, a command would reach the device short: refused whole.
  if (n > usb::kUsbLongPayloadLimit) {
    transport::wdusb_log("Write : usb packet of " + std::to_string(n) + " bytes is longer than " +
                         std::to_string(usb::kUsbLongPayloadLimit) + ", not sent.");
    return false;
  }
  // Zeroed, so bytes the builder does not fill go out as zeros and not as leftovers of the stack.
  Frame frame{};
  const auto size = static_cast<std::uint32_t>(usb::build_usb_request_frame(device, data, n, frame));
  // A short frame is a single transfer for each device; a long one is split into short frames
  // unless the device takes it whole.
  const bool whole = size == kShortFrame || usb::usb_device_takes_whole_frames(device);
  const std::uint32_t status = write_in_pieces(device, frame.data(), size, whole ? size : kShortFrame);
  if (status != kKitStatusSuccess) log_transfer_failure("Write", status);
  return status == kKitStatusSuccess;
}

bool read_frame(const usb::wdusbDeviceObject& device, std::span<std::uint8_t> buffer, std::uint32_t& n,
                std::uint32_t timeout_ms) {
  // Cleared first, so that each failing return leaves a length of 0; identify() relies on this
  // when it reuses its variable.
  n = 0;
  Frame frame{};
  std::uint32_t moved = 0;
  const std::uint32_t status = transfer(device, kKitReplyPipe, frame.data(), kShortFrame, moved, timeout_ms);
  if (status != kKitStatusSuccess) {
    log_transfer_failure("Read", status);
    return false;
  }
  // The marker and the length are read from this part, so an incomplete one is dropped before it
  // is looked at.
  if (moved != kShortFrame) return false;
  const usb::UsbReplyKind kind = usb::usb_reply_kind(std::span(frame).first(kShortFrame));
  if (kind == usb::UsbReplyKind::unknown) return false;
  const bool is_long = kind == usb::UsbReplyKind::long_reply;
  // The rest is placed directly behind the first part, which makes the frame contiguous for the
  // payload copy.
  if (is_long && !read_long_reply_rest(device, frame.data() + kShortFrame, timeout_ms)) return false;
  // The span covers only what was received, so a short reply with too large a length is refused
  // instead of being filled up from the zeroed tail.
  const std::optional<std::size_t> payload =
      usb::copy_usb_reply_payload(std::span(frame).first(is_long ? frame.size() : kShortFrame), buffer);
  if (!payload) {
    // The length is in bytes 2 and 3, high byte first: 01 2C is 300.
    transport::wdusb_log("Read : reply length " + std::to_string((frame[2] << 8) | frame[3]) +
                         " is beyond the bytes received or the buffer of " + std::to_string(buffer.size()) +
                         " bytes.");
    return false;
  }
  n = static_cast<std::uint32_t>(*payload);
  return true;
}

}  // namespace kit_detail

// The checked way in for callers outside the attach handler. A null device is logged; no driver
// handle, an empty request or a closed device just answers false.
bool usb_pipe_write(const usb::wdusbDeviceObject* device, const std::uint8_t* data, std::uint32_t n) {
  if (device == nullptr) {
    transport::wdusb_log(kNilDeviceText);
    return false;
  }
  // A device that is not open moved nothing: that is no success.
  if (transport::kit_device_handle() == nullptr || n == 0 || !device->kept_open) return false;
  return kit_detail::write_frame(*device, data, n);
}

bool usb_pipe_read(const usb::wdusbDeviceObject* device, std::span<std::uint8_t> buffer, std::uint32_t& n,
                   std::uint32_t timeout_ms) {
  n = 0;
  if (device == nullptr) {
    transport::wdusb_log(kNilDeviceText);
    return false;
  }
  // Unlike the write, this does not look at kept_open or the driver handle.
  return kit_detail::read_frame(*device, buffer, n, timeout_ms);
}

// True only if exactly n bytes arrived. After false the buffer may already hold part of the block.
bool usb_read_block(const usb::wdusbDeviceObject* device, std::uint8_t* buffer, std::int32_t n,
                    std::uint32_t timeout_ms) {
  if (device == nullptr) {
    transport::wdusb_log(kNilDeviceText);
    return false;
  }
  // Must precede the cast, which would turn -1 into 4294967295.
  if (n < 0) return false;
  try {
    const auto length = static_cast<std::uint32_t>(n);
    std::uint32_t status = kKitStatusSuccess, got = 0;
    // A kit that refuses the size moved nothing: ask again in smaller pieces.
    for (std::uint32_t chunk : kBlockChunks) {
      status = transport::wdusb_read_bulk(kit_handle_of(*device), buffer, length, got, timeout_ms, chunk);
      // Retries only while nothing has arrived. Each try starts at the beginning of the buffer, so
      // after a partial read it would overwrite good bytes with later ones.
      if (status != kKitTransferTooLarge || got != 0) break;
    }
    return status == kKitStatusSuccess && got == length;
  } catch (...) {
    return false;
  }
}

// Runs at most once per record, and only for devices that report a network address and have
// release 0x0200.
void drain_usb_input(usb::wdusbDeviceObject& device) {
  if (!usb::usb_reports_network_address(device.product_id) || device.release_number != kDrainRelease ||
      device.stale_replies_drained)
    return;
  std::array<std::uint8_t, kShortFrame> stale{};
  for (int i = 0; i < kDrainReads; ++i) {
    std::uint32_t moved = 0;
    // A failed read is the normal end here, meaning the pipe is empty, so it is not logged. Five
    // reads are the limit, so a device that keeps sending cannot hold up the attach.
    if (transfer(device, kKitReplyPipe, stale.data(), kShortFrame, moved, kDrainTimeoutMs) !=
        kKitStatusSuccess)
      break;
  }
  // Set even if nothing was waiting. attach() copies the record into the lists afterwards, so the
  // mark goes with it.
  device.stale_replies_drained = true;
}

}  // namespace kv::prog

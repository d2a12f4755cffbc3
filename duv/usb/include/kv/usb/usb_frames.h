// Request and reply frames of the maker's USB devices over the bulk pipes
// (requests out on 0x02, replies in on 0x81), and raw block reads.
//
// A frame is a 2-byte header, a big-endian 16-bit payload length and the
// payload. Requests up to 252 bytes travel as one 256-byte transfer; up to
// 1276 bytes as a 1280-byte frame, in one transfer for the device kinds that
// take it, else as five 256-byte transfers. Devices of a known release
// (usb_is_known_release) get their own header bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "kv/usb/usb_device_record.h"

namespace kv::usb {

inline constexpr int kUsbRequestEndpoint = 0x02;
inline constexpr int kUsbReplyEndpoint = 0x81;
inline constexpr std::size_t kUsbShortFrameSize = 256;
inline constexpr std::size_t kUsbLongFrameSize = 1280;
inline constexpr std::size_t kUsbFrameHeaderSize = 4;
inline constexpr std::size_t kUsbShortPayloadLimit = kUsbShortFrameSize - kUsbFrameHeaderSize;  // 252
inline constexpr std::size_t kUsbLongPayloadLimit = kUsbLongFrameSize - kUsbFrameHeaderSize;    // 1276
// The status after a failing transfer: the driver kit's "time-out expired".
inline constexpr std::uint32_t kUsbTransferFailedStatus = 0x20000015;
inline constexpr std::uint32_t usb_retry_timeout_ms = 250;
inline constexpr std::size_t kUsbBlockReadChunk = 4096;

// Fills `frame` with the request frame of `length` (at most 1276) payload
// bytes for this device: its header by length and release, the big-endian
// length and the payload. Returns the frame's size (256 or 1280).
std::size_t build_usb_request_frame(const wdusbDeviceObject& device, const std::uint8_t* payload,
                                    std::size_t length, std::span<std::uint8_t, kUsbLongFrameSize> frame);
// What the first 256 bytes of a reply say it is: a short reply (0x99 0x66,
// the whole frame), a long one (0x88 0xA5, 1024 bytes follow) or no reply.
enum class UsbReplyKind { short_reply, long_reply, unknown };
UsbReplyKind usb_reply_kind(std::span<const std::uint8_t> first_transfer);
// The payload of a whole reply frame of its kind (256 or 1280 bytes) copied
// to the start of `destination`: its length, or nothing when the frame is
// no reply, is shorter than its kind or announces more than its room (252
// or 1276 bytes) or than `destination` holds. The libusb and driver-kit
// paths both decode with it.
std::optional<std::size_t> copy_usb_reply_payload(std::span<const std::uint8_t> frame,
                                                  std::span<std::uint8_t> destination);

// Product ids 1..8 and 136..141 and devices of a known release take a long
// request as one 1280-byte transfer and the rest of a long reply as one
// 1024-byte transfer.
bool usb_device_takes_whole_frames(const wdusbDeviceObject& device);

// Sends one request frame. Refuses (false, failure status) a nil device, an
// empty payload and a payload beyond 1276 bytes: a longer command would
// otherwise reach the device cut short.
bool usb_send_packet(const wdusbDeviceObject* device, const std::uint8_t* payload, std::size_t length,
                     std::uint32_t timeout_ms);
// Receives one reply frame and copies its payload to the start of
// `destination`; `length` is the payload length (0 on failure). A payload
// longer than the frame's room or than `destination` fails.
bool usb_receive_packet(const wdusbDeviceObject* device, std::span<std::uint8_t> destination,
                        std::size_t& length, std::uint32_t timeout_ms);

// Reads `length` bytes from the reply pipe in transfers of `chunk` bytes and
// a final remainder; `got` sums the bytes moved. Returns the status: 0, or
// kUsbTransferFailedStatus at the first failing transfer.
std::uint32_t usb_read_bulk(const wdusbDeviceObject* device, std::uint8_t* destination, std::size_t length,
                            std::size_t& got, std::uint32_t timeout_ms, std::size_t chunk);
// usb_read_bulk in chunks of 4096; true when every byte arrived.
bool usb_read_block(const wdusbDeviceObject* device, std::uint8_t* destination, std::size_t length,
                    std::uint32_t timeout_ms);

// Stand-alone programmers (product ids 1..8) of release 0x0200 may hold
// replies from before: read them away once, at most five, 10 ms each.
void drain_stale_replies(wdusbDeviceObject& device);

void reset_libusb_status();
std::uint32_t libusb_status();

}  // namespace kv::usb

// The device side of the request and reply frames.
#include "kvemu/framed_usb_device.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <stdexcept>

#include "kvemu/record_list.h"

namespace kvemu {
namespace {

// A long frame is five transfers, 5 × 256 = 1280. Each frame starts with two marker bytes and a
// big-endian length, which leaves 252 and 1276 bytes for the payload.
constexpr int kTransfer = 256;
constexpr int kLongFrame = 1280;
constexpr std::size_t kShortRoom = 252;
constexpr std::size_t kLongRoom = 1276;

std::uint16_t big_endian16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }

std::string hex2(std::uint8_t a, std::uint8_t b) {
  char text[16];
  std::snprintf(text, sizeof text, "%02X %02X", a, b);
  return text;
}

}  // namespace

FramedUsbDevice::FramedUsbDevice(FramedDeviceConfig config) : config_(std::move(config)) {}

UsbDeviceDescriptorValues FramedUsbDevice::descriptor() const {
  UsbDeviceDescriptorValues values;
  values.vendor_id = config_.vendor_id;
  values.product_id = config_.product_id;
  values.release = config_.release;
  return values;
}

// Releases are compared as plain numbers, both ends included: 2340 is known, 0x0100 (256) is not.
// The answer changes the request headers and also puts the device among those that take long
// requests whole.
bool FramedUsbDevice::known_release() const { return config_.release >= 2320 && config_.release <= 2361; }

bool FramedUsbDevice::sends_whole_long_frames() const {
  const std::uint16_t id = config_.product_id;
  return (id >= 1 && id <= 8) || (id >= 136 && id <= 141) || known_release();
}

void FramedUsbDevice::opened() { ++open_count_; }

// The claim outlives a close while another opening remains. The check against zero keeps a surplus
// close from taking the count below it.
void FramedUsbDevice::closed() {
  if (open_count_ > 0) --open_count_;
  if (open_count_ == 0) claimed_interface_ = -1;
}

int FramedUsbDevice::claim_interface(int interface_number) {
  claimed_interface_ = interface_number;
  return 0;
}

int FramedUsbDevice::release_interface(int interface_number) {
  if (claimed_interface_ != interface_number) return -EINVAL;
  claimed_interface_ = -1;
  return 0;
}

int FramedUsbDevice::clear_halt(unsigned endpoint) {
  if (endpoint == kRequestEndpoint) {
    ++clear_halts_out_;
    // A half-collected long request goes with the halt, so the next transfer is read as a fresh
    // header and not as a continuation.
    partial_long_frame_.clear();
  } else if (endpoint == kReplyEndpoint) {
    ++clear_halts_in_;
  } else {
    return -EINVAL;
  }
  return 0;
}

int FramedUsbDevice::clear_halt_count(unsigned endpoint) const {
  if (endpoint == kRequestEndpoint) return clear_halts_out_;
  if (endpoint == kReplyEndpoint) return clear_halts_in_;
  return 0;
}

// Refused transfers end here: the reason is kept, a long request under way is dropped, and -EPIPE
// becomes the result of the bulk call.
int FramedUsbDevice::reject(std::string why) {
  protocol_errors_.push_back(std::move(why));
  partial_long_frame_.clear();
  return -EPIPE;
}

// An injected failure comes first: it uses up one count and leaves the endpoint, the frame and a
// partial request untouched. Whatever the outcome, the attempt is recorded with its bytes and
// result.
int FramedUsbDevice::bulk_write(std::uint8_t endpoint, const std::uint8_t* data, int size, int timeout_ms) {
  Transfer transfer{endpoint, size, 0, std::vector<std::uint8_t>(data, data + std::max(size, 0)), timeout_ms};
  if (failing_writes_ > 0) {
    --failing_writes_;
    transfer.result = -EIO;
  } else if (endpoint != kRequestEndpoint) {
    transfer.result = reject("write to endpoint " + std::to_string(endpoint));
  } else {
    transfer.result = take_request_transfer(data, size);
  }
  const int result = transfer.result;
  append_record(transfers_, std::move(transfer), record_limit_);
  return result;
}

int FramedUsbDevice::take_request_transfer(const std::uint8_t* data, int size) {
  const bool known = known_release();
  const std::uint8_t short_header[2] = {std::uint8_t(known ? 0xAB : 0xAA), std::uint8_t(known ? 0x56 : 0x55)};
  const std::uint8_t long_header[2] = {std::uint8_t(known ? 0xBC : 0xBB), std::uint8_t(known ? 0x67 : 0x66)};

  // Later pieces of a long request carry no header, so while one is pending a transfer counts as
  // its continuation, even if it begins with header bytes. The length is judged only when all five
  // pieces are in: 0x01 0x2C is 300 and passes, while 100 belongs in a short frame and is
  // rejected.
  if (!partial_long_frame_.empty()) {
    if (size != kTransfer) return reject("a long request goes on in 256-byte transfers");
    partial_long_frame_.insert(partial_long_frame_.end(), data, data + size);
    if (partial_long_frame_.size() < kLongFrame) return size;
    std::vector<std::uint8_t> frame = std::move(partial_long_frame_);
    partial_long_frame_.clear();
    const std::size_t length = big_endian16(frame.data() + 2);
    if (length <= kShortRoom || length > kLongRoom)
      return reject("long request of " + std::to_string(length) + " bytes");
    dispatch(std::vector<std::uint8_t>(frame.begin() + 4, frame.begin() + 4 + static_cast<long>(length)));
    return size;
  }
  if (size < 4) return reject("request transfer of " + std::to_string(size) + " bytes");

  if (data[0] == short_header[0] && data[1] == short_header[1]) {
    if (size != kTransfer) return reject("short request in a transfer of " + std::to_string(size) + " bytes");
    const std::size_t length = big_endian16(data + 2);
    if (length == 0 || length > kShortRoom)
      return reject("short request of " + std::to_string(length) + " bytes");
    dispatch(std::vector<std::uint8_t>(data + 4, data + 4 + length));
    return size;
  }
  if (data[0] == long_header[0] && data[1] == long_header[1]) {
    if (sends_whole_long_frames()) {
      if (size != kLongFrame) return reject("this device takes a long request as one 1280-byte transfer");
      const std::size_t length = big_endian16(data + 2);
      if (length <= kShortRoom || length > kLongRoom)
        return reject("long request of " + std::to_string(length) + " bytes");
      dispatch(std::vector<std::uint8_t>(data + 4, data + 4 + length));
      return size;
    }
    if (size != kTransfer) return reject("this device takes a long request as five 256-byte transfers");
    partial_long_frame_.assign(data, data + size);
    return size;
  }
  return reject("request header " + hex2(data[0], data[1]));
}

// A request is counted and recorded even when an injected fault leaves it unanswered; the write
// has still succeeded, so the host notices only by the absent reply. Identification and, for
// product ids 1 to 8, the network address are answered from the configuration. The handler gets
// the rest and may return nothing.
void FramedUsbDevice::dispatch(std::vector<std::uint8_t> payload) {
  ++request_count_;
  append_record(requests_, payload, record_limit_);
  if (ignored_requests_ > 0) {
    --ignored_requests_;
    return;
  }
  std::optional<std::vector<std::uint8_t>> reply;
  const bool programmer = config_.product_id >= 1 && config_.product_id <= 8;
  if (payload.size() == 2 && payload[0] == 0x01 && payload[1] == 0x0B)
    reply.emplace(config_.identification.begin(), config_.identification.end());
  else if (programmer && payload.size() == 2 && payload[0] == 0x01 && payload[1] == 0x06)
    reply.emplace(config_.network_address.begin(), config_.network_address.end());
  else if (handler_)
    reply = handler_->handle_request(payload);
  if (reply) queue_reply(*reply);
}

// The payload size picks the form: 252 bytes still fit a 256-byte frame, 253 take 1280. The unused
// tail stays zero, and the length field tells where the payload ends, 600 being 0x02 0x58.
void FramedUsbDevice::queue_reply(std::span<const std::uint8_t> payload) {
  if (payload.size() > kLongRoom) throw std::length_error("reply payload beyond 1276 bytes");
  const bool is_long = payload.size() > kShortRoom;
  std::vector<std::uint8_t> frame(is_long ? kLongFrame : kTransfer, 0);
  frame[0] = is_long ? 0x88 : 0x99;
  frame[1] = is_long ? 0xA5 : 0x66;
  frame[2] = static_cast<std::uint8_t>(payload.size() >> 8);
  frame[3] = static_cast<std::uint8_t>(payload.size());
  std::copy(payload.begin(), payload.end(), frame.begin() + 4);
  replies_.push_back(std::move(frame));
}

void FramedUsbDevice::queue_raw_reply(std::vector<std::uint8_t> bytes) {
  // An empty unit would come out as a read of 0 bytes, so it is not queued.
  if (!bytes.empty()) replies_.push_back(std::move(bytes));
}

// A read takes from the front unit only and never runs on into the next. What does not fit stays:
// a 1280-byte frame read with size 256 leaves reply_offset_ at 256, and a read of 1024 then
// finishes and removes it. With nothing queued the call returns -ETIMEDOUT at once; timeout_ms is
// only recorded.
int FramedUsbDevice::bulk_read(std::uint8_t endpoint, std::uint8_t* data, int size, int timeout_ms) {
  Transfer transfer{endpoint, size, 0, {}, timeout_ms};
  if (endpoint != kReplyEndpoint) {
    transfer.result = reject("read from endpoint " + std::to_string(endpoint));
  } else if (replies_.empty()) {
    transfer.result = -ETIMEDOUT;
  } else {
    const std::vector<std::uint8_t>& unit = replies_.front();
    const std::size_t n = std::min(static_cast<std::size_t>(std::max(size, 0)), unit.size() - reply_offset_);
    std::copy_n(unit.begin() + static_cast<long>(reply_offset_), n, data);
    transfer.bytes.assign(data, data + n);
    transfer.result = static_cast<int>(n);
    reply_offset_ += n;
    if (reply_offset_ == unit.size()) {
      replies_.pop_front();
      reply_offset_ = 0;
    }
  }
  const int result = transfer.result;
  append_record(transfers_, std::move(transfer), record_limit_);
  return result;
}

}  // namespace kvemu

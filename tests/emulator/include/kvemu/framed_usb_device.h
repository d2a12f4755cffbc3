// A device of the maker as it appears on the bulk pipes: it takes request
// frames on endpoint 0x02 and answers with reply frames on endpoint 0x81.
//
// Wire rules, as the device side holds them:
//   request  = header(2) length(2, big-endian) payload; short header 0xAA 0x55
//              (0xAB 0x56 at releases 2320..2361) for 1..252 bytes in one
//              256-byte transfer; long header 0xBB 0x66 (0xBC 0x67) for
//              253..1276 bytes in a 1280-byte frame, sent whole by product ids
//              1..8 and 136..141 and the releases above, in five 256-byte
//              transfers by all others;
//   reply    = 0x99 0x66 in 256 bytes for up to 252 payload bytes, else
//              0x88 0xA5 in 1280 bytes.
// A request in the wrong form is stalled (-EPIPE) and noted in
// protocol_errors().
//
// The device answers the identification request 0x01 0x0B with its
// identification text and, for product ids 1..8, 0x01 0x06 with its network
// address; every other payload goes to the payload handler, where the probe
// and target models plug in.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kvemu/usb_device_model.h"

namespace kvemu {

inline constexpr std::uint8_t kRequestEndpoint = 0x02;
inline constexpr std::uint8_t kReplyEndpoint = 0x81;

class FramePayloadHandler {
 public:
  virtual ~FramePayloadHandler() = default;
  // The reply payload to a request payload; nothing: no reply at all.
  virtual std::optional<std::vector<std::uint8_t>> handle_request(std::span<const std::uint8_t> payload) = 0;
};

struct FramedDeviceConfig {
  std::uint16_t vendor_id = 0;
  std::uint16_t product_id = 0;
  std::uint16_t release = 0;
  std::string identification;  // e.g. "Kelvane,USB-TH-ARM,AB12,REV C"
  std::array<std::uint8_t, 4> network_address{};
};

class FramedUsbDevice : public UsbDeviceModel {
 public:
  explicit FramedUsbDevice(FramedDeviceConfig config);

  UsbDeviceDescriptorValues descriptor() const override;
  void opened() override;
  void closed() override;
  int claim_interface(int interface_number) override;
  int release_interface(int interface_number) override;
  int clear_halt(unsigned endpoint) override;
  int bulk_write(std::uint8_t endpoint, const std::uint8_t* data, int size, int timeout_ms) override;
  int bulk_read(std::uint8_t endpoint, std::uint8_t* data, int size, int timeout_ms) override;

  void set_payload_handler(std::shared_ptr<FramePayloadHandler> handler) { handler_ = std::move(handler); }
  const FramedDeviceConfig& config() const { return config_; }

  // Faults: the next n requests get no reply; the next n bulk writes fail.
  void ignore_requests(int n) { ignored_requests_ = n; }
  void fail_writes(int n) { failing_writes_ = n; }
  // Bytes for the reply pipe, queued behind the replies already waiting,
  // as one unit that reads take in pieces (stale or malformed replies).
  void queue_raw_reply(std::vector<std::uint8_t> bytes);
  // A reply frame for `payload`, as the device builds its own.
  void queue_reply(std::span<const std::uint8_t> payload);

  struct Transfer {
    std::uint8_t endpoint = 0;
    int requested = 0;  // bytes asked for or offered
    int result = 0;
    std::vector<std::uint8_t> bytes;  // written, or delivered
    int timeout_ms = 0;               // as the host passed it
  };
  const std::vector<Transfer>& transfers() const { return transfers_; }
  void clear_transfers() { transfers_.clear(); }
  // Payloads of the complete requests received, in order (the newest ones
  // under a record limit).
  const std::vector<std::vector<std::uint8_t>>& requests() const { return requests_; }
  // Every request received, also those a record limit dropped.
  std::size_t request_count() const { return request_count_; }
  // Bounds the lists of transfers and requests (kvemu/record_list.h).
  void set_record_limit(std::size_t entries) { record_limit_ = entries; }
  const std::vector<std::string>& protocol_errors() const { return protocol_errors_; }
  int clear_halt_count(unsigned endpoint) const;
  bool is_open() const { return open_count_ > 0; }
  int claimed_interface() const { return claimed_interface_; }
  std::size_t pending_reply_units() const { return replies_.size(); }

 private:
  bool known_release() const;
  bool sends_whole_long_frames() const;
  int take_request_transfer(const std::uint8_t* data, int size);
  int reject(std::string why);
  void dispatch(std::vector<std::uint8_t> payload);

  FramedDeviceConfig config_;
  std::shared_ptr<FramePayloadHandler> handler_;
  std::vector<std::uint8_t> partial_long_frame_;
  std::deque<std::vector<std::uint8_t>> replies_;
  std::size_t reply_offset_ = 0;
  int ignored_requests_ = 0;
  int failing_writes_ = 0;
  int open_count_ = 0;
  int claimed_interface_ = -1;
  int clear_halts_out_ = 0;
  int clear_halts_in_ = 0;
  std::vector<Transfer> transfers_;
  std::vector<std::vector<std::uint8_t>> requests_;
  std::size_t request_count_ = 0;
  std::size_t record_limit_ = 0;
  std::vector<std::string> protocol_errors_;
};

}  // namespace kvemu

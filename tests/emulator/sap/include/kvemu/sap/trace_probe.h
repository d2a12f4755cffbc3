// The trace probe behind a stand-alone programmer of the trace subtype: its
// commands arrive under packet type 127 (sub-command plus the programmer's
// command offset) and read out a capture buffer that the test fills.
//
//   auto trace = std::make_shared<kvemu::sap::TraceProbe>();
//   model.attach(kvemu::sap::TraceProbe::kPacketType, trace);
//   trace->set_capture(bytes, 0x1003);
//
// Attached for the probe packet type (16) as well, it answers the probe's
// loop-back command: a status byte, each data byte XOR 0xAA, a status byte.
//
// Over USB the whole-kilobyte read comes back on the bulk pipe behind its
// acknowledge (usb_trace_probe.h); on other lines every kilobyte is one
// request.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kvemu/sap/programmer_model.h"

namespace kvemu::sap {

class TraceProbe final : public PacketTypeHandler {
 public:
  static constexpr std::uint8_t kPacketType = 127;
  static constexpr std::uint8_t kProbePacketType = 16;
  static constexpr std::size_t kKilobyte = 1024;

  explicit TraceProbe(std::uint8_t command_offset = 100) : offset_(command_offset) {}

  // The captured bytes in read-out order and the capture position the probe reports at a stop.
  void set_capture(std::vector<std::uint8_t> bytes, std::uint32_t position);

  std::optional<std::vector<std::uint8_t>> handle(std::uint8_t packet_type,
                                                  std::span<const std::uint8_t> packet) override;
  // Fault: the next n replies come without their 0xEE, as after a broken link.
  void drop_acknowledges(int n);
  // The bytes the last bulk request asked for, once.
  std::vector<std::uint8_t> take_bulk();

  struct Observed {
    bool capturing = false;
    std::uint8_t width = 0;
    std::uint8_t size_code = 0;
    int starts = 0;
    int stops = 0;
    int rewinds = 0;
    int kilobyte_reads = 0;
    int loopback_blocks = 0;
    std::vector<std::uint32_t> bulk_sizes;
  };
  Observed observed() const;

 private:
  std::vector<std::uint8_t> read_out(std::size_t count);
  std::vector<std::uint8_t> acknowledged(std::vector<std::uint8_t> data = {});
  std::optional<std::vector<std::uint8_t>> loopback(std::span<const std::uint8_t> args);

  mutable std::mutex mutex_;
  std::uint8_t offset_;
  std::vector<std::uint8_t> capture_;
  std::uint32_t position_ = 0;
  std::size_t read_pointer_ = 0;
  int dropped_acknowledges_ = 0;
  std::vector<std::uint8_t> bulk_;
  Observed observed_;
};

}  // namespace kvemu::sap

// What the back-end tests share: a sandbox with every unit reset, sinks that
// record shift packets or hand them to the emulated target, and helpers to
// read the host's output lines.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kv/arm/arm_core_model.h"
#include "kv/arm/internal/arm_reset.h"
#include "kv/arm/shift_packet_sink.h"
#include "kv/testing/shared_sandbox.h"
#include "kvemu/arm/emulated_target.h"

namespace kv::testing {

struct LinkSettings {
  std::uint8_t transport = 1;
  usbtethra_type_type driver = usbtethra_type_type::Usbtethra_WD;
  std::uint32_t max_packet = 1200;
};

// Keeps every command; answers with what `answer` gives (zeros without it).
class RecordingSink : public ShiftPacketSink {
 public:
  explicit RecordingSink(LinkSettings link = {}) : link_(link) {}
  std::uint8_t transport_kind() override { return link_.transport; }
  usbtethra_type_type usb_driver() override { return link_.driver; }
  std::uint32_t max_packet_size() override { return link_.max_packet; }
  void exchange(std::span<const std::uint8_t> command, ProbeTimeout timeout, std::span<std::uint8_t> reply) override;
  void set_handshake_bad() override { handshake_bad = true; }

  struct Exchange {
    std::vector<std::uint8_t> command;
    ProbeTimeout timeout;
    std::size_t reply_length;
  };
  std::vector<Exchange> exchanges;
  std::function<void(const std::vector<std::uint8_t>& command, std::span<std::uint8_t> reply)> answer;
  bool handshake_bad = false;
  LinkSettings link_;
};

// Hands each command to the emulated target as the given transport carries it.
class EmulatorSink : public RecordingSink {
 public:
  EmulatorSink(kvemu::arm::EmulatedTarget& target, LinkSettings link = {});
};

class ArmTest : public ::testing::Test {
 protected:
  ArmTest();
  ~ArmTest() override;

  // Makes SWD or JTAG the protocol in use.
  void use_swd() { set_dap_protocol(kDapProtocolSwd); }
  void use_jtag() { set_dap_protocol(kDapProtocolJtag); }
  // The host's information lines that contain `text`.
  int output_lines_with(const std::string& text) const;

  SharedSandbox sandbox;
};

}  // namespace kv::testing

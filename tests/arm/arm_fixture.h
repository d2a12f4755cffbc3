// What the back-end tests share: a sandbox with every unit reset and the
// debug library assembled, sinks that record shift packets or hand them to
// the emulated target, and helpers to read the host's output lines.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kv/arm/arm_core_model.h"
#include "kv/arm/arm_dispatch.h"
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
  void exchange(std::span<const std::uint8_t> command, ProbeTimeout timeout,
                std::span<std::uint8_t> reply) override;
  void set_handshake_bad() override { handshake_bad = true; }
  // Port-register accesses go to port_reader/port_writer when set; otherwise
  // a read gives the last value written there, 0xFF before any.
  std::uint8_t read_port_register(std::uint32_t address) override;
  void write_port_register(std::uint32_t address, std::uint8_t value) override;

  struct PortWrite {
    std::uint32_t address;
    std::uint8_t value;
    bool operator==(const PortWrite&) const = default;
  };
  std::vector<PortWrite> port_writes;
  std::size_t port_reads = 0;
  std::map<std::uint32_t, std::uint8_t> port_values;
  std::function<std::uint8_t(std::uint32_t address)> port_reader;
  std::function<void(std::uint32_t address, std::uint8_t value)> port_writer;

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

// Hands each command to the emulated target as the given transport carries
// it; the data register at the open port's base is the target's probe data
// register (reset line in bit 3).
class EmulatorSink : public RecordingSink {
 public:
  EmulatorSink(kvemu::arm::EmulatedTarget& target, LinkSettings link = {});
};

// Opens a port whose registers sit above the ignored addresses (a detected
// parallel port at 0x378) for the life of the object.
class ScopedCablePort {
 public:
  ScopedCablePort();
  ~ScopedCablePort();
  ScopedCablePort(const ScopedCablePort&) = delete;
  ScopedCablePort& operator=(const ScopedCablePort&) = delete;
  std::uint32_t base() const;
};

// A core family whose routines record each call (routine name, arguments,
// current core) and act on a little-endian byte memory; bool routines answer
// `answer`, test_for_freeze asks `frozen`. One at a time.
class FakeCoreFamily {
 public:
  FakeCoreFamily();
  ~FakeCoreFamily();
  FakeCoreFamily(const FakeCoreFamily&) = delete;
  FakeCoreFamily& operator=(const FakeCoreFamily&) = delete;

  // Every routine filled in.
  static CoreFamilyOps ops();
  void install(std::initializer_list<CoreFamily> families) const;

  struct Call {
    std::string routine;
    std::vector<std::uint64_t> args;
    std::uint32_t core;
  };
  std::vector<Call> calls;
  // The routine names in call order.
  std::vector<std::string> routines() const;
  std::vector<Call> calls_of(const std::string& routine) const;

  std::map<std::uint32_t, std::uint8_t> memory;
  std::uint64_t read_value(std::uint32_t address, unsigned size) const;
  void write_value(std::uint32_t address, unsigned size, std::uint64_t value);

  bool answer = true;
  std::function<bool()> frozen = [] { return true; };
  // Replaces the memory for 32-bit reads when set.
  std::function<std::uint32_t(std::uint32_t address)> read_long;
  std::uint32_t pc = 0x08000100;
  std::uint64_t register_value = 0x1122334455667788;
};

class ArmTest : public ::testing::Test {
 protected:
  ArmTest();
  ~ArmTest() override;

  // Every unit back to its load-time state in the middle of a test, with the
  // fake host and clock installed again and the library assembled again.
  void restart_units();
  // Makes SWD or JTAG the protocol in use.
  void use_swd() { set_dap_protocol(kDapProtocolSwd); }
  void use_jtag() { set_dap_protocol(kDapProtocolJtag); }
  // The host's information lines that contain `text`.
  int output_lines_with(const std::string& text) const;

  SharedSandbox sandbox;
};

}  // namespace kv::testing

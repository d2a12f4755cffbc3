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
  kv::transport::TransportKind transport = kv::transport::TransportKind::usb_probe;
  kv::transport::usbtethra_type_type driver = kv::transport::usbtethra_type_type::Usbtethra_WD;
  std::uint32_t max_packet = 1200;
};

// Keeps every command; answers with what `answer` gives (zeros without it).
class RecordingSink : public kv::arm::ShiftPacketSink {
 public:
  explicit RecordingSink(LinkSettings link = {}) : link_(link) {}
  kv::transport::TransportKind transport_kind() override { return link_.transport; }
  kv::transport::usbtethra_type_type usb_driver() override { return link_.driver; }
  std::uint32_t max_packet_size() override { return link_.max_packet; }
  // FALSE once the handshake was set bad.
  bool exchange(std::span<const std::uint8_t> command, kv::arm::ProbeTimeout timeout,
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
    kv::arm::ProbeTimeout timeout;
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
// `answer`, test_for_freeze asks `frozen`. install() serves the given kinds
// with it until the fake ends; a test overrides what it needs in a subclass.
class FakeCoreFamily : public kv::arm::CoreFamily {
 public:
  FakeCoreFamily() = default;
  FakeCoreFamily(const FakeCoreFamily&) = delete;
  FakeCoreFamily& operator=(const FakeCoreFamily&) = delete;

  void install(std::initializer_list<kv::arm::CoreFamilyKind> kinds);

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

  bool test_for_freeze() override;
  bool go_to_background() override { return answer_of("go_to_background"); }
  bool check_halted_after_vector_catch() override { return answer_of("check_halted_after_vector_catch"); }
  void resume() override { note("resume"); }
  void single_step() override { note("single_step"); }
  bool wait_for_freeze() override { return answer_of("wait_for_freeze"); }
  bool enable_debug_module() override { return answer_of("enable_debug_module"); }
  bool force_background_mode() override { return answer_of("force_background_mode"); }
  void close_core() override { note("close_core"); }
  bool is_arm_instruction_state() override { return answer_of("is_arm_instruction_state"); }
  void enable_reset_vector_catch() override { note("enable_reset_vector_catch"); }
  void disable_reset_vector_catch() override { note("disable_reset_vector_catch"); }
  std::uint32_t read_pc() override;
  void write_pc() override;
  std::uint64_t read_core_register(std::uint32_t number) override;
  void write_core_register(std::uint32_t number, std::uint64_t value) override {
    note("write_core_register", {number, value});
  }
  bool read_core_register64(std::uint32_t number, std::uint64_t& value) override;
  bool write_core_register64(std::uint32_t number, std::uint64_t value) override {
    return answer_of("write_core_register64", {number, value});
  }
  void set_hardware_breakpoint(std::uint32_t address, std::uint32_t comparator) override {
    note("set_hardware_breakpoint", {address, comparator});
  }
  void remove_hardware_breakpoint(std::uint32_t comparator) override {
    note("remove_hardware_breakpoint", {comparator});
  }
  void set_watchpoint(std::uint32_t start, std::uint32_t end, std::uint32_t access_kind,
                      std::uint32_t comparator) override {
    note("set_watchpoint", {start, end, access_kind, comparator});
  }
  bool remove_watchpoint(std::uint32_t comparator) override {
    return answer_of("remove_watchpoint", {comparator});
  }
  std::uint32_t read_data_long(std::uint32_t address) override;
  std::uint16_t read_data_word(std::uint32_t address) override;
  std::uint8_t read_data_byte(std::uint32_t address) override;
  std::uint64_t read_data_doublelong(std::uint32_t address) override;
  void write_data_long(std::uint32_t address, std::uint32_t value) override;
  void write_data_word(std::uint32_t address, std::uint16_t value) override;
  void write_data_byte(std::uint32_t address, std::uint8_t value) override;
  void write_data_doublelong(std::uint32_t address, std::uint64_t value) override;
  void read_prog_word(std::uint32_t address) override;
  void write_prog_word(std::uint32_t address, std::uint16_t value) override;
  std::uint32_t read_prog_long(std::uint32_t address) override;
  void put_data_byte_block(std::uint32_t address, std::uint32_t count, const std::uint8_t* bytes) override;
  bool get_data_block(std::uint32_t address, std::uint32_t count, std::uint32_t size, std::uint8_t* bytes,
                      std::uint8_t* flags) override;

 protected:
  void note(const char* routine, std::vector<std::uint64_t> args = {});
  bool answer_of(const char* routine, std::vector<std::uint64_t> args = {});

 private:
  std::vector<std::unique_ptr<kv::arm::ScopedCoreFamily>> installed_;
};

class ArmTest : public ::testing::Test {
 protected:
  ArmTest();
  ~ArmTest() override;

  // Every unit back to its load-time state in the middle of a test, with the
  // fake host and clock installed again and the library assembled again.
  void restart_units();
  // Makes SWD or JTAG the protocol in use.
  void use_swd() { kv::arm::set_dap_protocol(kv::arm::kDapProtocolSwd); }
  void use_jtag() { kv::arm::set_dap_protocol(kv::arm::kDapProtocolJtag); }
  // The host's information lines that contain `text`.
  int output_lines_with(const std::string& text) const;

  SharedSandbox sandbox;
};

}  // namespace kv::testing

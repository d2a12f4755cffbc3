/*
 * Gives back-end tests a packet sink and a core family that log what is asked of them and answer
 * from replaceable hooks or a byte map. The emulator sink is the same recording sink with its
 * hooks filled in, so traffic is logged first and then reaches the emulated target. Its port hooks
 * compare addresses with the base of the port open at that moment, which ties them to
 * ScopedCablePort. The fixture installs the sandbox's host before it assembles the debug library,
 * and repeats both steps after a restart.
 */
#include "arm_fixture.h"

#include <algorithm>
#include <iterator>

#include "kv/arm/shift_queue.h"
#include "kv/assembly/debug_library.h"
#include "kv/current_core.h"
#include "kv/transport/paradrv.h"
#include "kv/transport/port_table.h"

using namespace kv::arm;
using namespace kv::transport;

namespace kv::testing {

// The command is logged before the hook runs, and the hook reads that logged copy. It must
// therefore not start another exchange on this sink: a growing log could move the command away
// under it. The handshake is tested last, so a hook that sets it bad fails the very exchange it
// answers.
bool RecordingSink::exchange(std::span<const std::uint8_t> command, ProbeTimeout timeout,
                             std::span<std::uint8_t> reply) {
  exchanges.push_back({{command.begin(), command.end()}, timeout, reply.size()});
  std::fill(reply.begin(), reply.end(), std::uint8_t{0});
  if (answer) answer(exchanges.back().command, reply);
  return !handshake_bad;
}

std::uint8_t RecordingSink::read_port_register(std::uint32_t address) {
  ++port_reads;
  if (port_reader) return port_reader(address);
  const auto found = port_values.find(address);
  return found == port_values.end() ? std::uint8_t{0xFF} : found->second;
}

// With a writer hook the value is logged but not kept in port_values, so a read without a reader
// hook won't give it back.
void RecordingSink::write_port_register(std::uint32_t address, std::uint8_t value) {
  port_writes.push_back({address, value});
  if (port_writer) {
    port_writer(address, value);
    return;
  }
  port_values[address] = value;
}

// The port's address is registered before the driver is loaded for that port number. gtest's
// ASSERT macros can't be used in a constructor, hence EXPECT.
ScopedCablePort::ScopedCablePort() {
  set_detected_parallel_port(1, 0x378);
  EXPECT_TRUE(LOAD_PORT_DRIVER(1));
}

// Undoes the constructor in reverse: the driver closes while the address is still registered, then
// the address is cleared.
ScopedCablePort::~ScopedCablePort() {
  close_port_driver();
  set_detected_parallel_port(1, 0);
}

std::uint32_t ScopedCablePort::base() const { return open_port_state().port_base_address; }

// The hooks hold a reference to the target, which has to outlive the sink, and one holds `this`,
// so the sink must stay where it was built.
EmulatorSink::EmulatorSink(kvemu::arm::EmulatedTarget& target, LinkSettings link) : RecordingSink(link) {
  port_reader = [&target](std::uint32_t address) {
    // The base is looked up at each access, so the port may be opened after the sink is built.
    // Other addresses read 0xFF, and writes to them go no further than the log.
    return address == open_port_state().port_base_address ? target.probe_data_register() : std::uint8_t{0xFF};
  };
  port_writer = [&target](std::uint32_t address, std::uint8_t value) {
    if (address == open_port_state().port_base_address) target.write_probe_data_register(value);
  };
  answer = [&target, this](const std::vector<std::uint8_t>& command, std::span<std::uint8_t> reply) {
    std::vector<std::uint8_t> data;
    // Over USB the whole command goes in and the payload comes back behind a leading 0xEE, which
    // is stripped: a 4-byte reply needs a 5-byte payload. A failed ASSERT leaves just this lambda,
    // and the reply keeps its zeros.
    if (link_.transport == TransportKind::usb_probe) {
      auto payload = target.handle_request(command);
      ASSERT_TRUE(payload.has_value());
      ASSERT_FALSE(payload->empty());
      ASSERT_EQ((*payload)[0], 0xEE);
      data.assign(payload->begin() + 1, payload->end());
    } else {
      // A network or serial probe never sees the escape byte.
      data = target.handle_network_command(std::span(command).subspan(1));
    }
    // Guards the copy below, which would run past the reply if the target gave more bytes than
    // were asked for.
    ASSERT_EQ(data.size(), reply.size());
    std::copy(data.begin(), data.end(), reply.begin());
  };
}

// Each registration refers to this object and is owned by it, so they end together. Further calls
// add kinds and keep the earlier ones.
void FakeCoreFamily::install(std::initializer_list<CoreFamilyKind> kinds) {
  for (CoreFamilyKind kind : kinds) installed_.push_back(std::make_unique<ScopedCoreFamily>(kind, *this));
}

// Stores the core selected at the time of the call, so a test can tell which core a routine was
// meant for.
void FakeCoreFamily::note(const char* routine, std::vector<std::uint64_t> args) {
  calls.push_back({routine, std::move(args), arm_current_core()});
}

bool FakeCoreFamily::answer_of(const char* routine, std::vector<std::uint64_t> args) {
  note(routine, std::move(args));
  return answer;
}

std::vector<std::string> FakeCoreFamily::routines() const {
  std::vector<std::string> names;
  for (const Call& c : calls) names.push_back(c.routine);
  return names;
}

std::vector<FakeCoreFamily::Call> FakeCoreFamily::calls_of(const std::string& routine) const {
  std::vector<Call> found;
  std::copy_if(calls.begin(), calls.end(), std::back_inserter(found),
               [&](const Call& c) { return c.routine == routine; });
  return found;
}

// Bytes never written read as zero, and looking them up doesn't create them. Each byte is widened
// to 64 bits before its shift, which reaches 56 for an 8-byte read. 0x34 followed by 0x12 reads as
// 0x1234.
std::uint64_t FakeCoreFamily::read_value(std::uint32_t address, unsigned size) const {
  std::uint64_t value = 0;
  for (unsigned i = 0; i < size; ++i) {
    const auto found = memory.find(address + i);
    value |= std::uint64_t{found == memory.end() ? std::uint8_t{0} : found->second} << (8 * i);
  }
  return value;
}

void FakeCoreFamily::write_value(std::uint32_t address, unsigned size, std::uint64_t value) {
  for (unsigned i = 0; i < size; ++i) memory[address + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

bool FakeCoreFamily::test_for_freeze() {
  note("test_for_freeze");
  return frozen();
}

// Also publishes the value as the shared current PC, where write_pc picks up its argument.
std::uint32_t FakeCoreFamily::read_pc() {
  note("read_pc");
  set_current_pc(pc);
  return pc;
}

void FakeCoreFamily::write_pc() { note("write_pc", {current_pc()}); }

std::uint64_t FakeCoreFamily::read_core_register(std::uint32_t number) {
  note("read_core_register", {number});
  return register_value;
}

// The value is filled in even when the answer is false.
bool FakeCoreFamily::read_core_register64(std::uint32_t number, std::uint64_t& value) {
  value = register_value;
  return answer_of("read_core_register64", {number});
}

std::uint32_t FakeCoreFamily::read_data_long(std::uint32_t address) {
  note("read_data_long", {address});
  if (read_long) return read_long(address);
  return static_cast<std::uint32_t>(read_value(address, 4));
}

std::uint16_t FakeCoreFamily::read_data_word(std::uint32_t address) {
  note("read_data_word", {address});
  return static_cast<std::uint16_t>(read_value(address, 2));
}

std::uint8_t FakeCoreFamily::read_data_byte(std::uint32_t address) {
  note("read_data_byte", {address});
  return static_cast<std::uint8_t>(read_value(address, 1));
}

std::uint64_t FakeCoreFamily::read_data_doublelong(std::uint32_t address) {
  note("read_data_doublelong", {address});
  return read_value(address, 8);
}

void FakeCoreFamily::write_data_long(std::uint32_t address, std::uint32_t value) {
  note("write_data_long", {address, value});
  write_value(address, 4, value);
}

void FakeCoreFamily::write_data_word(std::uint32_t address, std::uint16_t value) {
  note("write_data_word", {address, value});
  write_value(address, 2, value);
}

void FakeCoreFamily::write_data_byte(std::uint32_t address, std::uint8_t value) {
  note("write_data_byte", {address, value});
  write_value(address, 1, value);
}

void FakeCoreFamily::write_data_doublelong(std::uint32_t address, std::uint64_t value) {
  note("write_data_doublelong", {address, value});
  write_value(address, 8, value);
}

// Returns nothing: the halfword goes to the shared DAP read value, with the upper 16 bits zero.
void FakeCoreFamily::read_prog_word(std::uint32_t address) {
  note("read_prog_word", {address});
  set_dap_read_value(static_cast<std::uint32_t>(read_value(address, 2)));
}

void FakeCoreFamily::write_prog_word(std::uint32_t address, std::uint16_t value) {
  note("write_prog_word", {address, value});
  write_value(address, 2, value);
}

std::uint32_t FakeCoreFamily::read_prog_long(std::uint32_t address) {
  note("read_prog_long", {address});
  return static_cast<std::uint32_t>(read_value(address, 4));
}

void FakeCoreFamily::put_data_byte_block(std::uint32_t address, std::uint32_t count,
                                         const std::uint8_t* bytes) {
  // Just the address and count are logged; a test finds the bytes themselves in `memory`.
  note("put_data_byte_block", {address, count});
  for (std::uint32_t i = 0; i < count; ++i) memory[address + i] = bytes[i];
}

// Data is delivered and flags are cleared even when the answer is false. `flags` may be null, and
// `size` is logged without changing how the bytes are read.
bool FakeCoreFamily::get_data_block(std::uint32_t address, std::uint32_t count, std::uint32_t size,
                                    std::uint8_t* bytes, std::uint8_t* flags) {
  for (std::uint32_t i = 0; i < count; ++i) {
    bytes[i] = static_cast<std::uint8_t>(read_value(address + i, 1));
    if (flags) flags[i] = 0;
  }
  return answer_of("get_data_block", {address, count, size});
}

ArmTest::ArmTest() {
  sandbox.host.install();
  assembly::assemble_debug_library();
}

ArmTest::~ArmTest() = default;

void ArmTest::restart_units() {
  sandbox.restart();
  sandbox.host.install();
  assembly::assemble_debug_library();
}

// Counts lines, not occurrences: a line holding the text twice counts once, and an empty text
// matches every line.
int ArmTest::output_lines_with(const std::string& text) const {
  const auto& lines = sandbox.host.output();
  return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
    return line.find(text) != std::string::npos;
  }));
}

}  // namespace kv::testing

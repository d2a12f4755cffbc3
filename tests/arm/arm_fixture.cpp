#include "arm_fixture.h"

#include <algorithm>
#include <iterator>

#include "kv/arm/shift_queue.h"
#include "kv/assembly/debug_library.h"
#include "kv/current_core.h"
#include "kv/transport/paradrv.h"
#include "kv/transport/port_table.h"

namespace kv::testing {

void RecordingSink::exchange(std::span<const std::uint8_t> command, ProbeTimeout timeout,
                             std::span<std::uint8_t> reply) {
  exchanges.push_back({{command.begin(), command.end()}, timeout, reply.size()});
  std::fill(reply.begin(), reply.end(), std::uint8_t{0});
  if (answer) answer(exchanges.back().command, reply);
}

std::uint8_t RecordingSink::read_port_register(std::uint32_t address) {
  ++port_reads;
  if (port_reader) return port_reader(address);
  const auto found = port_values.find(address);
  return found == port_values.end() ? std::uint8_t{0xFF} : found->second;
}

void RecordingSink::write_port_register(std::uint32_t address, std::uint8_t value) {
  port_writes.push_back({address, value});
  if (port_writer) {
    port_writer(address, value);
    return;
  }
  port_values[address] = value;
}

ScopedCablePort::ScopedCablePort() {
  set_detected_parallel_port(1, 0x378);
  EXPECT_TRUE(LOAD_PORT_DRIVER(1));
}

ScopedCablePort::~ScopedCablePort() {
  close_port_driver();
  set_detected_parallel_port(1, 0);
}

std::uint32_t ScopedCablePort::base() const { return open_port_state().port_base_address; }

EmulatorSink::EmulatorSink(kvemu::arm::EmulatedTarget& target, LinkSettings link) : RecordingSink(link) {
  port_reader = [&target](std::uint32_t address) {
    return address == open_port_state().port_base_address ? target.probe_data_register() : std::uint8_t{0xFF};
  };
  port_writer = [&target](std::uint32_t address, std::uint8_t value) {
    if (address == open_port_state().port_base_address) target.write_probe_data_register(value);
  };
  answer = [&target, this](const std::vector<std::uint8_t>& command, std::span<std::uint8_t> reply) {
    std::vector<std::uint8_t> data;
    if (link_.transport == 1) {
      auto payload = target.handle_request(command);
      ASSERT_TRUE(payload.has_value());
      ASSERT_FALSE(payload->empty());
      ASSERT_EQ((*payload)[0], 0xEE);
      data.assign(payload->begin() + 1, payload->end());
    } else {
      // A network or serial probe never sees the escape byte.
      data = target.handle_network_command(std::span(command).subspan(1));
    }
    ASSERT_EQ(data.size(), reply.size());
    std::copy(data.begin(), data.end(), reply.begin());
  };
}

namespace {

FakeCoreFamily* active_family = nullptr;

FakeCoreFamily& family() { return *active_family; }

void note(const char* routine, std::vector<std::uint64_t> args = {}) {
  family().calls.push_back({routine, std::move(args), arm_current_core()});
}

bool answer_of(const char* routine, std::vector<std::uint64_t> args = {}) {
  note(routine, std::move(args));
  return family().answer;
}

}  // namespace

FakeCoreFamily::FakeCoreFamily() { active_family = this; }
FakeCoreFamily::~FakeCoreFamily() { active_family = nullptr; }

void FakeCoreFamily::install(std::initializer_list<CoreFamily> families) const {
  for (CoreFamily f : families) install_core_family(f, ops());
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

CoreFamilyOps FakeCoreFamily::ops() {
  CoreFamilyOps o;
  o.test_for_freeze = [] {
    note("test_for_freeze");
    return family().frozen();
  };
  o.go_to_background = [] { return answer_of("go_to_background"); };
  o.check_halted_after_vector_catch = [] { return answer_of("check_halted_after_vector_catch"); };
  o.resume = [] { note("resume"); };
  o.single_step = [] { note("single_step"); };
  o.wait_for_freeze = [] { return answer_of("wait_for_freeze"); };
  o.read_pc = [] {
    note("read_pc");
    set_current_pc(family().pc);
    return family().pc;
  };
  o.write_pc = [] { note("write_pc", {current_pc()}); };
  o.read_core_register = [](std::uint32_t n) {
    note("read_core_register", {n});
    return family().register_value;
  };
  o.write_core_register = [](std::uint32_t n, std::uint64_t v) { note("write_core_register", {n, v}); };
  o.read_core_register64 = [](std::uint32_t n, std::uint64_t& v) {
    v = family().register_value;
    return answer_of("read_core_register64", {n});
  };
  o.write_core_register64 = [](std::uint32_t n, std::uint64_t v) {
    return answer_of("write_core_register64", {n, v});
  };
  o.set_hardware_breakpoint = [](std::uint32_t a, std::uint32_t c) {
    note("set_hardware_breakpoint", {a, c});
  };
  o.remove_hardware_breakpoint = [](std::uint32_t c) { note("remove_hardware_breakpoint", {c}); };
  o.set_watchpoint = [](std::uint32_t s, std::uint32_t e, std::uint32_t k, std::uint32_t c) {
    note("set_watchpoint", {s, e, k, c});
  };
  o.remove_watchpoint = [](std::uint32_t c) { return answer_of("remove_watchpoint", {c}); };
  o.enable_debug_module = [] { return answer_of("enable_debug_module"); };
  o.force_background_mode = [] { return answer_of("force_background_mode"); };
  o.close_core = [] { note("close_core"); };
  o.is_arm_instruction_state = [] { return answer_of("is_arm_instruction_state"); };
  o.enable_reset_vector_catch = [] { note("enable_reset_vector_catch"); };
  o.disable_reset_vector_catch = [] { note("disable_reset_vector_catch"); };
  o.read_data_long = [](std::uint32_t a) {
    note("read_data_long", {a});
    if (family().read_long) return family().read_long(a);
    return static_cast<std::uint32_t>(family().read_value(a, 4));
  };
  o.read_data_word = [](std::uint32_t a) {
    note("read_data_word", {a});
    return static_cast<std::uint16_t>(family().read_value(a, 2));
  };
  o.read_data_byte = [](std::uint32_t a) {
    note("read_data_byte", {a});
    return static_cast<std::uint8_t>(family().read_value(a, 1));
  };
  o.read_data_doublelong = [](std::uint32_t a) {
    note("read_data_doublelong", {a});
    return family().read_value(a, 8);
  };
  o.write_data_long = [](std::uint32_t a, std::uint32_t v) {
    note("write_data_long", {a, v});
    family().write_value(a, 4, v);
  };
  o.write_data_word = [](std::uint32_t a, std::uint16_t v) {
    note("write_data_word", {a, v});
    family().write_value(a, 2, v);
  };
  o.write_data_byte = [](std::uint32_t a, std::uint8_t v) {
    note("write_data_byte", {a, v});
    family().write_value(a, 1, v);
  };
  o.write_data_doublelong = [](std::uint32_t a, std::uint64_t v) {
    note("write_data_doublelong", {a, v});
    family().write_value(a, 8, v);
  };
  o.read_prog_word = [](std::uint32_t a) {
    note("read_prog_word", {a});
    set_dap_read_value(static_cast<std::uint32_t>(family().read_value(a, 2)));
  };
  o.write_prog_word = [](std::uint32_t a, std::uint16_t v) {
    note("write_prog_word", {a, v});
    family().write_value(a, 2, v);
  };
  o.read_prog_long = [](std::uint32_t a) {
    note("read_prog_long", {a});
    return static_cast<std::uint32_t>(family().read_value(a, 4));
  };
  o.put_data_byte_block = [](std::uint32_t a, std::uint32_t n, const std::uint8_t* bytes) {
    note("put_data_byte_block", {a, n});
    for (std::uint32_t i = 0; i < n; ++i) family().memory[a + i] = bytes[i];
  };
  o.get_data_block = [](std::uint32_t a, std::uint32_t n, std::uint32_t size, std::uint8_t* bytes,
                        std::uint8_t* flags) {
    for (std::uint32_t i = 0; i < n; ++i) {
      bytes[i] = static_cast<std::uint8_t>(family().read_value(a + i, 1));
      if (flags) flags[i] = 0;
    }
    return answer_of("get_data_block", {a, n, size});
  };
  return o;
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

int ArmTest::output_lines_with(const std::string& text) const {
  const auto& lines = sandbox.host.output();
  return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
    return line.find(text) != std::string::npos;
  }));
}

}  // namespace kv::testing

/*
 * Drives the engine through its command entry point and reads or writes the emulated core
 * directly, so a test can compare what a command did with what the core holds. SetUp connects and
 * drops the connect output; enter_main_loop then runs to kvfw_add and clears the output again, and
 * later commands, pokes and peeks act on that halted core. The objdump helpers stand apart: they
 * parse the disassembly of the firmware image and need no connection.
 */
#include "run_fixture.h"

#include <cstdio>
#include <memory>
#include <regex>

#include "kv/command/run_commands.h"
#include "kv/debugcore_api.h"
#include "kv/host_services.h"
#include "kvfw/firmware.h"

namespace enginetest {

std::string hex(std::uint32_t value) {
  // A 32-bit value takes at most eight digits and the terminator, so nothing is cut off; there is
  // no padding, and 0x1F0 becomes "1F0".
  char text[16];
  std::snprintf(text, sizeof text, "%X", value);
  return text;
}

std::vector<ListedInstruction> objdump_instructions(const std::string& function) {
  const std::string command =
      "arm-none-eabi-objdump -d --disassemble=" + function + " " KVFW_M4_ELF " 2>/dev/null";
  // popen starts a shell, so a missing objdump still gives a pipe; it yields no matching line and
  // the list stays empty.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::vector<ListedInstruction> listed;
  if (!pipe) return listed;
  // "  f0:\tbf00      \tnop"
  const std::regex instruction(R"(^\s+([0-9a-f]+):\s+[0-9a-f ]+\s+([a-z][a-z0-9.]*))");
  char line[512];
  while (fgets(line, sizeof line, pipe.get()) != nullptr) {
    std::cmatch match;
    if (std::regex_search(line, match, instruction))
      listed.push_back({static_cast<std::uint32_t>(std::stoul(match[1].str(), nullptr, 16)), match[2].str()});
  }
  return listed;
}

std::vector<std::uint32_t> objdump_instruction_addresses(const std::string& function) {
  std::vector<std::uint32_t> addresses;
  for (const ListedInstruction& instruction : objdump_instructions(function))
    addresses.push_back(instruction.address);
  return addresses;
}

void RunTest::SetUp() {
  ASSERT_TRUE(t.init_interface());
  t.host().clear_output();
}

std::int32_t RunTest::run(const std::string& line) { return execute_command(line.c_str()); }

void RunTest::enter_main_loop() {
  run("GOTIL " + hex(KVFW_M4_ADD));
  ASSERT_TRUE(t.core_halted());
  ASSERT_EQ(core_pc(), KVFW_M4_ADD);
  t.host().clear_output();
}

void RunTest::set_break_flag() { poke_long(KVFW_M4_BREAK_FLAG, 1); }

void RunTest::poke_long(std::uint32_t address, std::uint32_t value) {
  // Lowest byte first, as the core stores it: 0x12345678 goes out as 78 56 34 12.
  const std::uint8_t bytes[] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                                static_cast<std::uint8_t>(value >> 16),
                                static_cast<std::uint8_t>(value >> 24)};
  ASSERT_TRUE(t.probe().core().load(address, bytes));
}

std::uint32_t RunTest::peek_long(std::uint32_t address) {
  std::uint8_t bytes[4] = {};
  EXPECT_TRUE(t.probe().core().peek(address, bytes));
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

void RunTest::set_run_wait_timeout_ms(std::int32_t ms) {
  t.host().set_setting("KVDEBUG", kv::command::kRunWaitTimeoutKey, std::to_string(ms));
}

void RunTest::abort_when_output_holds(const std::string& text) {
  // The text is captured by copy because the callback outlives this call.
  t.records().on_output([text](const char* line) {
    if (std::string(line).find(text) != std::string::npos) kv::set_key_pending(0);
  });
}

}  // namespace enginetest

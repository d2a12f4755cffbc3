// The engine connected to the emulated M4 running kvfw_m4, for the run
// commands and the run-control exports: the firmware's flag that makes it
// reach its breakpoint instruction, the core's own PC, and the instruction
// addresses of a firmware function as arm-none-eabi-objdump lists them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine_target.h"

namespace enginetest {

// Upper-case hexadecimal, as command lines take it.
std::string hex(std::uint32_t value);

struct ListedInstruction {
  std::uint32_t address;
  std::string mnemonic;  // as objdump writes it: lower case
};
// The function's instructions in order; empty when objdump is missing.
std::vector<ListedInstruction> objdump_instructions(const std::string& function);
std::vector<std::uint32_t> objdump_instruction_addresses(const std::string& function);

class RunTest : public ::testing::Test {
 protected:
  void SetUp() override;

  std::int32_t run(const std::string& line);
  // Past the firmware's start-up (which clears its variables), halted at kvfw_add.
  void enter_main_loop();
  // The firmware calls kvfw_breakpoint (BKPT) on its next pass.
  void set_break_flag();
  void poke_long(std::uint32_t address, std::uint32_t value);
  std::uint32_t peek_long(std::uint32_t address);
  // The PC as the halted core holds it.
  std::uint32_t core_pc() { return t.probe().core().core_register(15); }
  // How long a command waits for the target.
  void set_run_wait_timeout_ms(std::int32_t ms);
  // Raises the abort request when an output line holds `text`, as a second
  // command line from the host does while one runs.
  void abort_when_output_holds(const std::string& text);

  EngineTarget t;
};

}  // namespace enginetest

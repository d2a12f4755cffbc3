#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "fake_disasm_environment.h"
#include "kv/disasm/disassembler.h"
#include "kv/testing/shared_sandbox.h"

namespace kv::disasm::testing {

// Each case starts from fresh disassembler state (the trace ring never set
// up) with its own fake target.
class DisasmFixture : public ::testing::Test {
 protected:
  void SetUp() override { set_disasm_environment(&env); }

  // The A32 text of one word decoded at `address`.
  std::string a32_text_of(std::uint32_t word, std::uint32_t address = 0) {
    env.put_long(address, word);
    std::uint32_t next = address;
    disassemble_instruction(next);
    return std::string(disassembly_line().substr(21));
  }

  FakeDisasmEnvironment env;
  // Ends before env does, detaching it with the other units.
  kv::testing::SharedSandbox sandbox;
};

}  // namespace kv::disasm::testing

#pragma once

#include <gtest/gtest.h>

#include <string>

#include "fake_disasm_environment.h"
#include "kv/disasm/disassembler.h"
#include "kv/testing/shared_sandbox.h"
#include "oracle/canonical_form.h"
#include "oracle/oracle_comparison.h"

namespace kv::disasm::testing {

// Every symbol is a label of its address, so that targets compare as values.
class LabelledEnvironment : public FakeDisasmEnvironment {
 public:
  std::string get_symbol_name_at_address(std::uint32_t address) override { return oracle::label_of(address); }
};

// Our decoder over a labelled fake target, as the comparisons with the
// oracles need it.
class OracleFixture {
 protected:
  OracleFixture() { set_disasm_environment(&env); }

  oracle::OurDisassembler our_disassembler() {
    return [this](std::uint32_t word, std::uint32_t address) {
      env.put_long(address, word);
      std::uint32_t next = address;
      disassemble_instruction(next);
      return std::string(disassembly_line().substr(21));
    };
  }

  LabelledEnvironment env;
  // Ends before env does, detaching it with the other units.
  kv::testing::SharedSandbox sandbox;
};

}  // namespace kv::disasm::testing

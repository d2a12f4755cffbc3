#pragma once

#include <cstdint>
#include <string>

#include "disasm_fixture.h"

namespace kv::disasm::thumb_testing {

// A Thumb core with the instruction under test at `address`.
class ThumbFixture : public testing::DisasmFixture {
 protected:
  static constexpr std::uint32_t default_address = 0x00001000;

  void SetUp() override {
    DisasmFixture::SetUp();
    env.arm_state = false;
  }

  // The text after the opcode column; `next` receives the following address.
  std::string thumb_text_of(std::uint16_t hw1, std::uint16_t hw2 = 0, std::uint32_t address = default_address,
                            std::uint32_t* next = nullptr) {
    env.put_word(address, hw1);
    env.put_word(address + 2u, hw2);
    std::uint32_t after = address;
    disassemble_instruction(after);
    if (next) *next = after;
    return std::string(disassembly_line().substr(text_column));
  }

 private:
  static constexpr std::size_t text_column = 23;  // "AAAAAAAA  [HHHH HHHH]  "
};

}  // namespace kv::disasm::thumb_testing

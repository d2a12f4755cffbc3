// Where the instructions of an ELF file start, as a disassembler lists them:
// the oracle for single-step tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kv::testing {

// Start addresses of the instructions in [first, last) that `objdump -d`
// lists (data words in the code left out); empty when it does not run.
std::vector<std::uint32_t> instruction_addresses(const std::string& objdump, const std::string& elf,
                                                 std::uint32_t first, std::uint32_t last);

}  // namespace kv::testing

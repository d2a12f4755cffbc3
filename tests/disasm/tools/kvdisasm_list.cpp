// Lists a raw little-endian A32 binary with our disassembler, one line per
// word, with symbols from an nm listing when given.
//
//   kvdisasm_list BINARY [BASE_ADDRESS [NM_SYMBOLS]]
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "fake_disasm_environment.h"
#include "kv/disasm/disassembler.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: kvdisasm_list BINARY [BASE_ADDRESS [NM_SYMBOLS]]\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << "cannot read " << argv[1] << '\n';
    return 1;
  }
  const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
  // Base 0 lets the prefix choose the radix: "0x8000" is hex, "8000" is decimal and a leading 0
  // means octal. Text with no number gives 0.
  const auto base = static_cast<std::uint32_t>(argc > 2 ? std::strtoul(argv[2], nullptr, 0) : 0);

  kv::disasm::testing::FakeDisasmEnvironment target;
  for (std::size_t i = 0; i < bytes.size(); ++i)
    target.put_byte(base + static_cast<std::uint32_t>(i), bytes[i]);
  if (argc > 3) {
    std::ifstream symbols(argv[3]);
    std::string address, type, name;
    // Each entry is read as three fields, the address in hex without needing a prefix. Only T and
    // t, nm's global and local code symbols, are kept.
    while (symbols >> address >> type >> name)
      if (type == "T" || type == "t")
        target.symbols[static_cast<std::uint32_t>(std::stoul(address, nullptr, 16))] = name;
  }
  kv::disasm::set_disasm_environment(&target);
  // Rounds down to whole words, so a 10-byte file lists 8 bytes and leaves the last two out.
  const std::uint32_t end = base + static_cast<std::uint32_t>(bytes.size() & ~std::size_t{3});
  // The loop has no step of its own; it relies on disassemble_instruction to move address on.
  for (std::uint32_t address = base; address < end;) {
    kv::disasm::disassemble_instruction(address);
    std::cout << kv::disasm::disassembly_line() << '\n';
  }
  // The environment was set to a pointer to the local target, so it is cleared before target is
  // destroyed.
  kv::disasm::set_disasm_environment(nullptr);
  return 0;
}

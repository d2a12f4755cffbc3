/*
 * Runs one of two external disassemblers over a batch of A32 words and returns OracleLine records
 * with addresses in them. run_oracle picks the tool; both paths lay the words out low byte first,
 * as text for llvm-mc and as raw bytes for objdump. Results of llvm-mc are matched to words by
 * position, those of objdump by the address on the line.
 */
#include "a32_oracle_runner.h"

#include <cstdio>
#include <string>

#include "llvm_mc_runner.h"
#include "objdump_runner.h"

namespace kv::disasm::oracle {

namespace {

std::vector<OracleLine> run_a32_llvm_mc(const std::vector<std::uint32_t>& words, std::uint32_t base_address) {
  std::vector<std::string> instructions;
  char bytes[32];
  for (const std::uint32_t w : words) {
    // The low byte goes first: 0xE12FFF1E becomes 0x1e 0xff 0x2f 0xe1.
    std::snprintf(bytes, sizeof bytes, "0x%02x 0x%02x 0x%02x 0x%02x", w & 0xFF, (w >> 8) & 0xFF,
                  (w >> 16) & 0xFF, w >> 24);
    instructions.emplace_back(bytes);
  }
  std::vector<OracleLine> lines =
      run_llvm_mc("-triple=armv7a -mattr=+virtualization,+trustzone,+hwdiv-arm,+neon,+vfp4", instructions);
  // The input text carries no addresses, so line i gets base_address + 4 * i.
  for (std::size_t i = 0; i < lines.size(); ++i)
    lines[i].address = base_address + 4u * static_cast<std::uint32_t>(i);
  return lines;
}

// In ARM state objdump also marks some words it cannot read in the text itself.
bool flagged_in_text(const std::string& text) {
  return text.find("(invalid") != std::string::npos || text.find("<overflow") != std::string::npos ||
         text.find("<illegal") != std::string::npos;
}

std::vector<OracleLine> run_a32_objdump(const std::vector<std::uint32_t>& words, std::uint32_t base_address) {
  std::string code;
  for (const std::uint32_t w : words)
    for (const unsigned shift : {0u, 8u, 16u, 24u}) code += static_cast<char>(w >> shift);
  std::vector<OracleLine> lines(words.size());
  for (OracleLine& listed : run_objdump("-D -z -b binary -m arm -M reg-names-std", code, base_address)) {
    // Lines land by address, not by order, so a word without a line keeps a default OracleLine and
    // a line past the last word is dropped.
    const std::size_t index = (listed.address - base_address) / 4;
    if (index >= lines.size()) continue;
    if (flagged_in_text(listed.text)) listed.status = OracleLine::Status::invalid;
    lines[index] = std::move(listed);
  }
  return lines;
}

}  // namespace

std::vector<OracleLine> run_oracle(OracleKind kind, const std::vector<std::uint32_t>& words,
                                   std::uint32_t base_address) {
  return kind == OracleKind::llvm_mc ? run_a32_llvm_mc(words, base_address)
                                     : run_a32_objdump(words, base_address);
}

}  // namespace kv::disasm::oracle

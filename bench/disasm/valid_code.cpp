/*
 * Builds reproducible pools of instructions by drawing random encodings and keeping those that two
 * decoders accept. Our decoder filters each draw first, in process, and llvm-mc then judges the
 * survivors in one batch. Both the filter and the timed runs lay instructions out through
 * code_bytes. The decoder's global environment is replaced while a pool is built and is null
 * afterwards, so callers set their own after that.
 */
#include "valid_code.h"

#include <cstdio>
#include <random>
#include <string_view>

#include "flat_image.h"
#include "kv/disasm/disassembler.h"

namespace kv::disasm::bench {

const InstructionSetProfile a32_profile = {
    "A32", oracle::OracleIsa::a32, "-triple=armv7a -mattr=+virtualization,+trustzone,+hwdiv-arm,+neon,+vfp4"};
const InstructionSetProfile thumb_profile = {"Thumb", oracle::OracleIsa::thumb, "-triple=thumbv7em"};

namespace {

constexpr std::uint32_t judge_address = 0x8000;

Instruction draw(const InstructionSetProfile& set, std::mt19937& random) {
  const auto bits = static_cast<std::uint32_t>(random());
  if (set.isa == oracle::OracleIsa::a32) {
    // Mostly AL, as compiled code is; never the unconditional space.
    std::uint32_t word = bits;
    if ((word >> 28) == 0xF || random() % 4 != 0) word = (word & 0x0FFFFFFFu) | 0xE0000000u;
    // The low half goes first, so that code_bytes writes the word in little-endian order.
    return {static_cast<std::uint16_t>(word), static_cast<std::uint16_t>(word >> 16), 4};
  }
  if (random() % 2 == 0) {
    // A first halfword below the 32-bit prefixes 11101, 11110 and 11111.
    const auto first = static_cast<std::uint16_t>(bits % 0xE800u);
    return {first, 0, 2};
  }
  // Gives 0xE800, 0xF000 or 0xF800; the low 11 bits and the second halfword come from separate
  // parts of the same draw.
  const auto prefix = static_cast<std::uint32_t>(0xE800u + 0x0800u * (random() % 3));
  return {static_cast<std::uint16_t>(prefix | (bits & 0x07FFu)), static_cast<std::uint16_t>(bits >> 16), 4};
}

bool is_if_then(const Instruction& in) {
  // A zero low nibble is a hint, such as NOP at 0xBF00, and stays in; 0xBF08 is an IT and is
  // dropped.
  return in.length == 2 && (in.first >> 8) == 0xBF && (in.first & 0xFu);
}

bool our_decoder_accepts(FlatImage& image, const Instruction& in) {
  image.set_code(code_bytes({in}, 1));
  std::uint32_t address = judge_address;
  disassemble_instruction(address);
  const std::string_view line = disassembly_line();
  // The decoder must also consume the whole drawn length, or the listing would fall out of step
  // with the pool.
  return address - judge_address == in.length && line.find("UNDEFINED") == std::string_view::npos &&
         line.find("UNPRED") == std::string_view::npos;
}

}  // namespace

std::vector<Instruction> valid_code(const InstructionSetProfile& set, std::size_t count) {
  const bool thumb = set.isa == oracle::OracleIsa::thumb;
  std::mt19937 random(thumb ? 0x7B0C0DEu : 0xA32C0DEu);
  FlatImage image(judge_address, thumb);
  set_disasm_environment(&image);
  std::vector<Instruction> valid;
  while (valid.size() < count) {
    std::vector<Instruction> candidates;
    // Draws four candidates for each instruction wanted, since many are rejected; the outer loop
    // draws another batch if that was too few.
    for (std::size_t i = 0; i < 4 * count; ++i) {
      const Instruction in = draw(set, random);
      if (!is_if_then(in) && our_decoder_accepts(image, in)) candidates.push_back(in);
    }
    const auto lines = oracle::run_oracle(oracle::OracleKind::llvm_mc, set.isa, candidates, judge_address);
    // Result i belongs to candidate i, so the accepted ones keep their drawn order and the surplus
    // is dropped.
    for (std::size_t i = 0; i < candidates.size() && valid.size() < count; ++i)
      if (lines[i].status == oracle::OracleLine::Status::decoded) valid.push_back(candidates[i]);
  }
  set_disasm_environment(nullptr);
  return valid;
}

std::vector<std::uint8_t> code_bytes(const std::vector<Instruction>& pool, std::size_t count) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i < count; ++i) {
    const Instruction& in = pool[i % pool.size()];
    for (const std::uint16_t halfword : {in.first, in.second}) {
      bytes.push_back(static_cast<std::uint8_t>(halfword));
      bytes.push_back(static_cast<std::uint8_t>(halfword >> 8));
      // A 16-bit instruction has no second halfword to write.
      if (in.length == 2) break;
    }
  }
  return bytes;
}

}  // namespace kv::disasm::bench

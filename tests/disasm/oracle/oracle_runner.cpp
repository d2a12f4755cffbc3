/*
 * Builds one instruction stream for an oracle, runs it and maps the printed lines back to the
 * caller's instructions. The stream holds four filler NOPs after each Thumb IT, and a parallel
 * index tells instructions from fillers. For llvm-mc the results are matched by position, for
 * objdump by address, and in both cases the addresses count the fillers too. An objdump listing
 * that does not line up with the stream throws instead of giving shifted results.
 */
#include "oracle_runner.h"

#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>

#include "llvm_mc_runner.h"
#include "objdump_runner.h"

namespace kv::disasm::oracle {

namespace {

constexpr OracleInstruction thumb_filler{0xBF00, 0, 2};  // NOP
constexpr int fillers_after_if_then = 4;                 // an IT block holds at most four instructions

struct IsaProfile {
  const char* llvm_mc_options;
  const char* objdump_options;
  bool bracketed;  // llvm-mc decodes each instruction as a block of its own
  // objdump marks some words it cannot read in the text itself, not in a comment
  bool invalid_marked_in_text;
};

const IsaProfile& profile_of(OracleIsa isa) {
  // -z makes objdump print runs of zero bytes, which it otherwise skips and which would then fail
  // the check for unlisted instructions; reg-names-std prints r10 to r12 rather than sl, fp and
  // ip.
  static const IsaProfile a32 = {"-triple=armv7a -mattr=+virtualization,+trustzone,+hwdiv-arm,+neon,+vfp4",
                                 "-D -z -b binary -m arm -M reg-names-std", false, true};
  static const IsaProfile thumb = {"-triple=thumbv7em",
                                   "-D -b binary -m armv7e-m -M force-thumb,reg-names-std", true, false};
  return isa == OracleIsa::a32 ? a32 : thumb;
}

// The low nibble is the IT mask: 0xBF08 is an IT, while 0xBF00 and 0xBF10 have a zero nibble and
// are hints.
bool is_if_then(OracleIsa isa, const OracleInstruction& in) {
  return isa == OracleIsa::thumb && in.length == 2 && (in.first >> 8) == 0xBF && (in.first & 0xFu) != 0;
}

// The stream the oracle reads: every instruction, and fillers after each IT.
// `index` maps a stream position to the instruction, -1 for a filler.
struct Stream {
  std::vector<OracleInstruction> instructions;
  std::vector<long> index;
};

// With an IT as the second of three instructions, the index reads 0, 1, -1, -1, -1, -1, 2, and the
// third instruction lies 8 bytes further on.
Stream stream_of(OracleIsa isa, const std::vector<OracleInstruction>& instructions) {
  Stream stream;
  for (std::size_t i = 0; i < instructions.size(); ++i) {
    stream.instructions.push_back(instructions[i]);
    stream.index.push_back(static_cast<long>(i));
    if (!is_if_then(isa, instructions[i])) continue;
    for (int f = 0; f < fillers_after_if_then; ++f) {
      stream.instructions.push_back(thumb_filler);
      stream.index.push_back(-1);
    }
  }
  return stream;
}

std::string llvm_mc_bytes(const OracleInstruction& in, bool bracketed) {
  char text[48];
  // Low byte first in each halfword, first halfword first: the A32 word 0xE3A00001 is written 0x01
  // 0x00 0xa0 0xe3.
  const unsigned b0 = in.first & 0xFFu, b1 = in.first >> 8, b2 = in.second & 0xFFu, b3 = in.second >> 8;
  if (in.length == 2)
    std::snprintf(text, sizeof text, bracketed ? "[0x%02x 0x%02x]" : "0x%02x 0x%02x", b0, b1);
  else
    std::snprintf(text, sizeof text,
                  bracketed ? "[0x%02x 0x%02x 0x%02x 0x%02x]" : "0x%02x 0x%02x 0x%02x 0x%02x", b0, b1, b2,
                  b3);
  return text;
}

std::vector<OracleLine> run_with_llvm_mc(const IsaProfile& profile, const Stream& stream, std::size_t count,
                                         std::uint32_t base_address) {
  std::vector<std::string> inputs;
  for (const OracleInstruction& in : stream.instructions)
    inputs.push_back(llvm_mc_bytes(in, profile.bracketed));
  const std::vector<OracleLine> printed = run_llvm_mc(profile.llvm_mc_options, inputs);

  std::vector<OracleLine> lines(count);
  std::uint32_t address = base_address;
  for (std::size_t s = 0; s < stream.instructions.size(); ++s) {
    // Printed line s answers stream entry s, so the fillers can be passed over without losing the
    // position.
    if (const long i = stream.index[s]; i >= 0) {
      lines[static_cast<std::size_t>(i)] = printed[s];
      lines[static_cast<std::size_t>(i)].address = address;
    }
    // Outside the test above, because fillers take up space in the stream too.
    address += stream.instructions[s].length;
  }
  return lines;
}

bool flagged_in_text(const std::string& text) {
  return text.find("(invalid") != std::string::npos || text.find("<overflow") != std::string::npos ||
         text.find("<illegal") != std::string::npos;
}

std::vector<OracleLine> run_with_objdump(const IsaProfile& profile, const Stream& stream, std::size_t count,
                                         std::uint32_t base_address) {
  std::map<std::uint32_t, long> by_address;
  std::string code;
  std::uint32_t address = base_address;
  for (std::size_t s = 0; s < stream.instructions.size(); ++s) {
    const OracleInstruction& in = stream.instructions[s];
    by_address[address] = stream.index[s];
    for (const std::uint16_t h : {in.first, in.second}) {
      code += static_cast<char>(h & 0xFFu);
      code += static_cast<char>(h >> 8);
      // A 16-bit instruction has no second halfword; writing it would shift the code behind it.
      if (in.length == 2) break;
    }
    address += in.length;
  }

  std::vector<OracleLine> lines(count);
  std::vector<bool> seen(count, false);
  for (OracleLine& listed : run_objdump(profile.objdump_options, code, base_address)) {
    const auto found = by_address.find(listed.address);
    // An address where no instruction starts means objdump grouped the halfwords differently, so
    // its later lines could not be matched.
    if (found == by_address.end()) {
      char where[16];
      std::snprintf(where, sizeof where, "%x", listed.address);
      throw std::runtime_error(std::string("objdump lost step at ") + where);
    }
    if (found->second < 0) continue;
    if (profile.invalid_marked_in_text && flagged_in_text(listed.text))
      listed.status = OracleLine::Status::invalid;
    const auto i = static_cast<std::size_t>(found->second);
    lines[i] = std::move(listed);
    seen[i] = true;
  }
  // Unseen entries would otherwise keep the default status, invalid, and pass for the oracle's
  // verdict.
  for (std::size_t i = 0; i < seen.size(); ++i)
    if (!seen[i]) throw std::runtime_error("objdump printed no line for an instruction");
  return lines;
}

}  // namespace

std::vector<OracleInstruction> a32_instructions(const std::vector<std::uint32_t>& words) {
  std::vector<OracleInstruction> instructions;
  instructions.reserve(words.size());
  // The low halfword goes first, which gives little-endian bytes.
  for (const std::uint32_t w : words)
    instructions.push_back({static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(w >> 16), 4});
  return instructions;
}

std::vector<OracleLine> run_oracle(OracleKind kind, OracleIsa isa,
                                   const std::vector<OracleInstruction>& instructions,
                                   std::uint32_t base_address) {
  const IsaProfile& profile = profile_of(isa);
  const Stream stream = stream_of(isa, instructions);
  return kind == OracleKind::llvm_mc ? run_with_llvm_mc(profile, stream, instructions.size(), base_address)
                                     : run_with_objdump(profile, stream, instructions.size(), base_address);
}

}  // namespace kv::disasm::oracle

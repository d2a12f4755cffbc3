/*
 * Disassembles each encoding with this project's disassembler and with an external oracle, and
 * collects the pairs that disagree. The oracle runs first over the whole batch, and its addresses
 * then drive our side one instruction at a time. Each pair passes through the intended
 * differences, which also produce the canonical forms, before it is judged. The resulting report
 * can print its mismatches grouped by mnemonic.
 */
#include "thumb_comparison.h"

#include <cstdio>
#include <map>
#include <stdexcept>

#include "fake_disasm_environment.h"
#include "intended_differences.h"
#include "kv/disasm/disassembler.h"
#include "kv/testing/shared_sandbox.h"

namespace kv::disasm::thumb_testing {

namespace {

constexpr std::string_view unpredictable_mark = " / UNPRED";
// "AAAAAAAA  [HHHH HHHH]  " comes before the text.
constexpr std::size_t text_column = 23;

// The disassembler's environment for one run: a Thumb core and its memory.
class ThumbTarget {
 public:
  ThumbTarget() {
    environment_.arm_state = false;
    // The disassembler keeps using this environment through the pointer, so the target must stay
    // alive and in place while text is being produced.
    set_disasm_environment(&environment_);
  }

  std::string text_of(const ThumbEncoding& encoding, std::uint32_t address) {
    environment_.put_word(address, encoding.hw1);
    environment_.put_word(address + 2u, encoding.hw2);
    std::uint32_t next = address;
    disassemble_instruction(next);
    // A wrong length ends the whole comparison with an exception instead of being recorded as a
    // mismatch.
    if (next - address != encoding.length()) throw std::runtime_error("instruction length differs");
    // The prefix is 8 address digits, 2 spaces, 11 characters of bracketed halfwords and 2 spaces,
    // 23 in all. A line shorter than that makes substr throw.
    return std::string(disassembly_line().substr(text_column));
  }

 private:
  testing::FakeDisasmEnvironment environment_;
  // Ends before environment_ does, detaching it with the other units.
  kv::testing::SharedSandbox sandbox_;
};

// Acceptance by an intended difference overrides everything else. If either side rejects the
// encoding, the pair matches only when both do, and the texts are not consulted. Canonical forms
// decide only when both sides decoded it.
bool verdict_is_match(const Comparison& c) {
  if (c.accepted) return true;
  const bool oracle_decoded = c.oracle_status != OracleLine::Status::invalid;
  if (c.our_undefined || !oracle_decoded) return c.our_undefined == !oracle_decoded;
  return c.ours == c.theirs;
}

}  // namespace

ComparisonReport compare_with_oracle(OracleKind oracle, const std::vector<ThumbEncoding>& encodings,
                                     std::uint32_t base_address) {
  std::vector<oracle::OracleInstruction> instructions;
  for (const ThumbEncoding& e : encodings)
    instructions.push_back({e.hw1, e.hw2, static_cast<std::uint8_t>(e.length())});
  const std::vector<OracleLine> lines =
      run_oracle(oracle, oracle::OracleIsa::thumb, instructions, base_address);
  ThumbTarget target;
  ComparisonReport report;
  for (std::size_t i = 0; i < encodings.size(); ++i) {
    Comparison c;
    c.encoding = encodings[i];
    // Our side must decode at the address the oracle used, or PC-relative operands would differ.
    c.address = lines[i].address;
    c.oracle = oracle;
    c.our_text = target.text_of(encodings[i], c.address);
    // The mark comes off before the UNDEFINED test below, so "UNDEFINED / UNPRED" still counts as
    // undefined. The flag keeps the fact, which the verdict itself does not read.
    if (c.our_text.ends_with(unpredictable_mark)) {
      c.our_unpredictable = true;
      c.our_text.resize(c.our_text.size() - unpredictable_mark.size());
    }
    c.our_undefined = c.our_text == "UNDEFINED";
    c.oracle_status = lines[i].status;
    c.oracle_text = lines[i].text;
    // Must precede the verdict, since this call fills in ours and theirs and may set accepted.
    apply_intended_differences(c);
    ++report.compared;
    if (!verdict_is_match(c)) report.mismatches.push_back(c);
  }
  return report;
}

std::string ComparisonReport::summary(std::size_t max_groups) const {
  constexpr std::size_t examples_per_group = 2;
  // The map sorts by mnemonic, so max_groups keeps the alphabetically first groups, not the
  // largest. The pointers refer into mismatches.
  std::map<std::string, std::vector<const Comparison*>> groups;
  for (const Comparison& c : mismatches)
    groups[c.ours.mnemonic.empty() ? c.our_text : c.ours.mnemonic].push_back(&c);
  std::string text = std::to_string(mismatches.size()) + " of " + std::to_string(compared) + " differ\n";
  std::size_t shown = 0;
  for (const auto& [mnemonic, group] : groups) {
    if (shown++ == max_groups) break;
    text += "  " + mnemonic + " x" + std::to_string(group.size()) + "\n";
    for (std::size_t e = 0; e < group.size() && e < examples_per_group; ++e) {
      // Picks the first and last of the group: with 5 members, e = 0 gives index 0 and e = 1 gives
      // 4. The divisor needs examples_per_group to be at least 2.
      const Comparison& c = *group[e * (group.size() - 1) / (examples_per_group - 1)];
      char head[64];
      if (c.encoding.wide())
        std::snprintf(head, sizeof head, "%04X %04X", c.encoding.hw1, c.encoding.hw2);
      else
        std::snprintf(head, sizeof head, "%04X", c.encoding.hw1);
      text += std::string("    ") + head + " ours \"" + c.our_text +
              (c.our_unpredictable ? " / UNPRED" : "") + "\" -> " + c.ours.str() + "; " +
              oracle_name(c.oracle) + (c.oracle_status == OracleLine::Status::invalid ? " invalid" : "") +
              " \"" + c.oracle_text + "\" -> " + c.theirs.str() + "\n";
    }
  }
  return text;
}

}  // namespace kv::disasm::thumb_testing

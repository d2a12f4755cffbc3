/*
 * Compares our A32 text with an oracle's, word by word. The oracle runs once over the whole list,
 * then our text for each word is made and checked against the text conventions. Where the oracle
 * decoded the word, both texts are brought to a canonical form, adjusted for the intended
 * differences and compared as strings.
 */
#include "oracle_comparison.h"

#include <cstdio>

#include "canonical_form.h"
#include "intended_differences.h"
#include "text_scan.h"

namespace kv::disasm::oracle {

// Reports the first breach found: letters, then blanks, then "$" numbers. "$-0004" has four digits
// and passes, "$1F" is reported as a number of 2 digits.
std::string convention_breach(const std::string& text) {
  for (const char c : text)
    if (c >= 'a' && c <= 'z') return "lower case";
  if (text.find(", ") != std::string::npos) return "blank after a comma";
  for (auto dollar = text.find('$'); dollar != std::string::npos; dollar = text.find('$', dollar + 1)) {
    std::size_t at = dollar + 1;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    std::size_t digits = 0;
    while (at + digits < text.size() && is_upper_hex(text.substr(at + digits, 1))) ++digits;
    if (digits != 4 && digits != 8) return "number of " + std::to_string(digits) + " digits";
  }
  return {};
}

ComparisonReport compare_with_oracle(OracleKind kind, const std::vector<std::uint32_t>& words,
                                     std::uint32_t base_address, const OurDisassembler& ours) {
  const std::vector<OracleLine> lines =
      run_oracle(kind, OracleIsa::a32, a32_instructions(words), base_address);
  ComparisonReport report;
  for (std::size_t i = 0; i < words.size(); ++i) {
    // A32 words are 4 bytes apart, the same addresses run_oracle steps through, so relative
    // targets agree.
    const std::uint32_t address = base_address + 4u * static_cast<std::uint32_t>(i);
    const std::string text = ours(words[i], address);
    char digits[16];
    std::snprintf(digits, sizeof digits, "%08X: ", words[i]);
    const std::string head = digits;
    // Checked before the oracle's status, so words the oracle rejects still have their text
    // tested.
    if (const std::string breach = convention_breach(text); !breach.empty())
      report.breaches.push_back(head + text + " (" + breach + ")");
    // Unpredictable words are passed over as well as invalid ones.
    if (lines[i].status != OracleLine::Status::decoded) continue;

    ComparisonCase comparison;
    comparison.word = words[i];
    comparison.address = address;
    comparison.oracle = kind;
    comparison.ours = canonical_from_ours(text);
    comparison.expected = kind == OracleKind::llvm_mc
                              ? canonical_from_llvm_mc(lines[i].text, words[i], address)
                              : canonical_from_objdump(lines[i].text, words[i], address);
    apply_intended_differences(comparison);
    if (!comparison.comparable) continue;
    ++report.compared;
    if (comparison.ours.str() != comparison.expected.str())
      report.mismatches.push_back(head + "ours \"" + text + "\" -> \"" + comparison.ours.str() + "\"; " +
                                  oracle_name(kind) + " \"" + lines[i].text + "\" -> \"" +
                                  comparison.expected.str() + "\"");
  }
  return report;
}

std::string first_lines(const std::vector<std::string>& lines, std::size_t limit) {
  std::string text;
  for (std::size_t i = 0; i < lines.size() && i < limit; ++i) text += "\n  " + lines[i];
  return text;
}

}  // namespace kv::disasm::oracle

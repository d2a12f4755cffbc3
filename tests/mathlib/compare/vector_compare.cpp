/*
 * Turns the text output of vector runs into groups of lines and checks a build's groups against
 * those of one or more reference builds. parse_vectors records format faults as problems and keeps
 * reading where it can, and compare_vectors carries these into the result as differences, so a
 * damaged file cannot pass as equal. Lines with float tokens are compared within the tolerance
 * they state, and other lines must match exactly. A reference group missing from the build is
 * skipped only when the build lacks a tag the group needs.
 */
#include "vector_compare.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>

namespace oxvec {
namespace {

// Empty parts are dropped, so "a,,b," gives a and b, and an empty text gives no parts.
std::vector<std::string> split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(separator, start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) parts.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// substr cuts at the end of the text, so a text shorter than the prefix simply compares unequal.
bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// The value of "key=value" among the words, or empty.
std::string field(const std::vector<std::string>& words, std::string_view key) {
  // The first match wins. The key must be followed directly by '=', so "tags" does not match a
  // word such as "tagset=x", and the size check keeps the index inside the word. A key with an
  // empty value looks the same as a missing one.
  for (const auto& word : words)
    if (starts_with(word, key) && word.size() > key.size() && word[key.size()] == '=')
      return word.substr(key.size() + 1);
  return {};
}

struct FloatToken {
  unsigned bits = 0;
  unsigned ulps = 0;
};

// "f:<8 hex digits>/<ulps>"
bool parse_float_token(std::string_view token, FloatToken& out) {
  if (!starts_with(token, "f:")) return false;
  size_t slash = token.find('/');
  // Two characters of prefix and eight digits put the slash at index 10. This also rejects a token
  // without a slash, and makes the fixed offsets below valid.
  if (slash != 10) return false;
  auto bits = std::from_chars(token.data() + 2, token.data() + 10, out.bits, 16);
  auto ulps = std::from_chars(token.data() + 11, token.data() + token.size(), out.ulps, 10);
  // Both numbers must use up their whole range, so stray characters fail the token. "f:3F800000/2"
  // gives bits 0x3F800000 and 2 ulps. On failure the output may be partly written and must not be
  // used.
  return bits.ec == std::errc() && bits.ptr == token.data() + 10 && ulps.ec == std::errc() &&
         ulps.ptr == token.data() + token.size();
}

// The blank is part of the search, so a token that opens the line does not make it a float line.
bool is_float_line(std::string_view line) { return line.find(" f:") != std::string_view::npos; }

bool lacks_a_tag(const Group& group, const std::vector<std::string>& tags) {
  // A group without needs gives false here and so can never be excused as missing.
  return std::any_of(group.needs.begin(), group.needs.end(), [&](const std::string& need) {
    return std::find(tags.begin(), tags.end(), need) == tags.end();
  });
}

// The pointer refers into the file's own list and holds only while that list is unchanged. The
// first group of the name is returned.
const Group* find_group(const VectorFile& file, const std::string& name) {
  for (const auto& group : file.groups)
    if (group.name == name) return &group;
  return nullptr;
}

// Empty when the lines agree, else why not.
std::string compare_float_line(const std::string& reference, const std::string& build) {
  auto ref_words = split(reference, ' ');
  auto build_words = split(build, ' ');
  if (ref_words.size() != build_words.size()) return "different fields";
  for (size_t i = 0; i < ref_words.size(); ++i) {
    FloatToken expected, got;
    // A reference word that is no float token, such as a label, must match as text.
    if (!parse_float_token(ref_words[i], expected)) {
      if (ref_words[i] != build_words[i]) return "field " + std::to_string(i + 1) + " differs";
      continue;
    }
    if (!parse_float_token(build_words[i], got)) return "field " + std::to_string(i + 1) + " is no float";
    // The tolerance comes from the reference, and a build that states another one fails even when
    // the values are equal, so it cannot loosen its own check.
    if (got.ulps != expected.ulps) return "different tolerance";
    unsigned long long distance = ulp_distance(expected.bits, got.bits);
    // The NaN distance is the largest 64-bit value, above any tolerance a token can hold, so NaN
    // against a number always fails.
    if (distance > expected.ulps)
      return "field " + std::to_string(i + 1) + " is " +
             (distance == std::numeric_limits<unsigned long long>::max()
                  ? std::string("NaN against a number")
                  : std::to_string(distance) + " ulps off");
  }
  return {};
}

void compare_group(const Group& reference, const Group& build, Comparison& result) {
  if (reference.lines.size() != build.lines.size()) {
    result.differences.push_back("group " + reference.name + ": " + std::to_string(build.lines.size()) +
                                 " lines, the reference has " + std::to_string(reference.lines.size()));
  }
  // After a count mismatch the lines both sides have are still compared, so the report also shows
  // where the contents part.
  size_t common = std::min(reference.lines.size(), build.lines.size());
  for (size_t i = 0; i < common; ++i) {
    const auto& expected = reference.lines[i];
    const auto& got = build.lines[i];
    std::string why;
    // The reference line decides the kind of comparison. A build line that lost its float token is
    // therefore reported by the float comparison.
    if (is_float_line(expected)) {
      ++result.float_lines;
      why = compare_float_line(expected, got);
    } else {
      ++result.exact_lines;
      if (expected != got) why = "differs";
    }
    if (!why.empty())
      result.differences.push_back("group " + reference.name + " line " + std::to_string(i + 1) + " " + why +
                                   "\n  reference: " + expected + "\n  build:     " + got);
  }
}

}  // namespace

unsigned long long ulp_distance(unsigned reference_bits, unsigned build_bits) {
  auto is_nan = [](unsigned bits) {
    // Exponent bits all set and a nonzero fraction. Infinity has a zero fraction and is ordered
    // like a number, one step beyond the largest finite float.
    return (bits & 0x7F800000u) == 0x7F800000u && (bits & 0x007FFFFFu) != 0;
  };
  // Two NaNs count as equal whatever their sign and payload.
  if (is_nan(reference_bits) || is_nan(build_bits))
    return is_nan(reference_bits) && is_nan(build_bits) ? 0 : std::numeric_limits<unsigned long long>::max();
  // Floats ordered as integers: negative ones mirrored below zero (-0 next to +0).
  auto ordered = [](unsigned bits) -> int64_t {
    int64_t magnitude = bits & 0x7FFFFFFFu;
    // The extra 1 keeps the zeros apart: +0 maps to 0 and -0 to -1, a distance of 1.
    return (bits & 0x80000000u) ? -magnitude - 1 : magnitude;
  };
  // In 64 bits because the distance between the two ends of the range does not fit in 32. Bits
  // 0x3F800000 and 0x3F800002 are 2 apart.
  int64_t a = ordered(reference_bits), b = ordered(build_bits);
  return static_cast<unsigned long long>(a > b ? a - b : b - a);
}

VectorFile parse_vectors(std::string_view text) {
  VectorFile file;
  auto lines = split(text, '\n');
  // The blank after the 1 keeps a header such as "oxvec 10" from being accepted. Without the
  // header nothing else is read.
  if (lines.empty() || !starts_with(lines.front(), "oxvec 1 ")) {
    file.problems.push_back("not a vector file (no \"oxvec 1\" header)");
    return file;
  }
  file.tags = split(field(split(lines.front(), ' '), "tags"), ',');
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    // Checked before the line is sorted, so an error is noted wherever it stands, and the line is
    // still handled below.
    if (line.find(" error=") != std::string::npos)
      file.problems.push_back("line " + std::to_string(i + 1) + " reports an error: " + line);
    if (file.ended) {
      file.problems.push_back("line " + std::to_string(i + 1) + " after the end line: " + line);
      continue;
    }
    auto words = split(line, ' ');
    if (words.size() >= 2 && words[0] == "group") {
      file.groups.push_back({words[1], split(field(words, "needs"), ','), {}});
    } else if (!words.empty() && words[0] == "end") {
      file.ended = true;
      // Compared as text, so an end line without the field gives an empty string and is reported
      // too.
      if (field(words, "groups") != std::to_string(file.groups.size()))
        file.problems.push_back("the end line counts other groups: " + line);
    } else if (file.groups.empty()) {
      file.problems.push_back("line " + std::to_string(i + 1) + " outside a group: " + line);
    } else {
      // Data lines belong to the group opened last and are kept whole for the comparison.
      file.groups.back().lines.push_back(line);
    }
  }
  // Catches output that was cut off, which could otherwise look like a shorter but valid file.
  if (!file.ended) file.problems.push_back("no end line: the runner stopped early");
  return file;
}

Comparison compare_vectors(const std::vector<VectorFile>& references, const VectorFile& build) {
  Comparison result;
  for (const auto& reference : references)
    for (const auto& problem : reference.problems) result.differences.push_back("reference: " + problem);
  for (const auto& problem : build.problems) result.differences.push_back("build: " + problem);
  // Several references may hold the same group, and its name is listed only once.
  auto note_skipped = [&](const std::string& name) {
    if (std::find(result.skipped_groups.begin(), result.skipped_groups.end(), name) ==
        result.skipped_groups.end())
      result.skipped_groups.push_back(name);
  };
  for (const auto& group : build.groups) {
    // The first reference that has the group is the one compared, so the order of the references
    // matters when several hold it.
    auto holder = std::find_if(references.begin(), references.end(), [&](const VectorFile& reference) {
      return find_group(reference, group.name);
    });
    if (holder != references.end()) {
      compare_group(*find_group(*holder, group.name), group, result);
    } else {
      result.differences.push_back("group " + group.name + " is in no reference build");
    }
  }
  for (const auto& reference : references)
    for (const auto& group : reference.groups) {
      // Groups present in the build were already compared above, so this pass only sorts the
      // absent ones into skipped and missing.
      if (find_group(build, group.name) != nullptr) continue;
      if (lacks_a_tag(group, build.tags)) {
        note_skipped(group.name);
      } else {
        result.differences.push_back("group " + group.name + " is missing");
      }
    }
  // A group missing from the build is reported once for each reference that holds it, with the
  // same text. Repeats are dropped and the order of first appearance stays.
  std::vector<std::string> unique_differences;
  for (const auto& difference : result.differences)
    if (std::find(unique_differences.begin(), unique_differences.end(), difference) ==
        unique_differences.end())
      unique_differences.push_back(difference);
  result.differences = unique_differences;
  return result;
}

}  // namespace oxvec

// Version texts compared by their numbers, not as plain text.
#include <string>

#include "kv/kstring.h"
#include "kv/probe/programmer_update.h"

namespace kv::probe {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The digit run at `at` without its leading zeros; `at` moves past the run.
std::string_view number_at(std::string_view text, std::size_t& at) {
  const std::size_t start = at;
  while (at < text.size() && is_digit(text[at])) ++at;
  std::string_view digits = text.substr(start, at - start);
  while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
  return digits;
}

int sign(int value) { return (value > 0) - (value < 0); }

// The version at the start of a firmware version text ("8.15 build 3" gives "8.15").
std::string leading_version(std::string_view text) {
  const std::string trimmed = trim_string(text);
  std::size_t n = 0;
  while (n < trimmed.size() && (is_digit(trimmed[n]) || trimmed[n] == '.')) ++n;
  return trimmed.substr(0, n);
}

struct KernelVersions {
  std::string_view first_locking;
  std::string_view last;
};

// Every model other than 0 and 1 lands on the last pair; kernel_update_for turns negative models
// away before calling this.
KernelVersions kernel_versions_of(std::int32_t model) {
  if (model == 0) return {"8.15", "8.16"};
  if (model == 1) return {"7.51", "7.52"};
  return {"1.15", "1.16"};
}

}  // namespace

// Walks both texts together and returns -1, 0 or 1. "8.9" against "8.15": the 8s and the dots
// match, then "9" is shorter than "15", so the result is -1, where a plain text comparison would
// say 1.
int compare_version_texts(std::string_view a, std::string_view b) {
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    if (is_digit(a[i]) && is_digit(b[j])) {
      const std::string_view x = number_at(a, i);
      const std::string_view y = number_at(b, j);
      // With leading zeros gone, the longer run is the larger number, and runs of equal length
      // order correctly as text. Nothing is converted to an integer, so a long run cannot
      // overflow.
      if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
      if (const int c = x.compare(y); c != 0) return sign(c);
      continue;
    }
    const auto x = static_cast<unsigned char>(a[i++]);
    const auto y = static_cast<unsigned char>(b[j++]);
    if (x != y) return x < y ? -1 : 1;
  }
  // One text has run out here: the one with characters left is the greater, so "8.15" sorts before
  // "8.15.1", and two exhausted texts give 0.
  return sign(static_cast<int>(i < a.size()) - static_cast<int>(j < b.size()));
}

// For model 0, "8.14" gives without_unlock, "8.15" and "8.16" give with_unlock, and "8.17" gives
// none.
KernelUpdate kernel_update_for(std::int32_t model, std::string_view firmware_version_text) {
  const std::string version = leading_version(firmware_version_text);
  if (model < 0 || version.empty()) return KernelUpdate::none;
  const KernelVersions k = kernel_versions_of(model);
  if (compare_version_texts(version, k.first_locking) == 0 || compare_version_texts(version, k.last) == 0)
    return KernelUpdate::with_unlock;
  return compare_version_texts(version, k.last) < 0 ? KernelUpdate::without_unlock : KernelUpdate::none;
}

}  // namespace kv::probe

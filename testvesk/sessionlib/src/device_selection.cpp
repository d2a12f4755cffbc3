/*
 * Turns the host's core mode and stored device name into a starting name and debug mode.
 * select_device picks a table row by core mode, and the row's rule decides whether the name is
 * taken as stored, in upper case, or only if it holds a part-number fragment of the right family.
 * A name of the wrong family comes out empty, not as an error. renamed_vendor is independent of
 * that path.
 */
#include "device_selection.h"

#include <algorithm>
#include <array>
#include <span>

#include "kv/kstring.h"

namespace kv::sessionlib {
namespace {

using session::current_debug_mode_type;

// How a row treats the stored name. The family rules filter by fragment; fallback is not in the
// table and serves core modes beyond its end.
enum class NameRule { upper, as_stored, quelv, zunfo, pikra, fallback };

struct CoreModeRow {
  NameRule rule;
  current_debug_mode_type mode;
};

// Indexed by tgt_coremode_type.
constexpr std::array<CoreModeRow, 14> kCoreModes = {{
    {NameRule::quelv, session::FULLSIM},
    {NameRule::quelv, session::DUV},
    {NameRule::quelv, session::DUV},
    {NameRule::quelv, session::ICS},
    {NameRule::quelv, session::ICS},
    {NameRule::zunfo, session::FULLSIM},
    {NameRule::zunfo, session::DUV},
    {NameRule::pikra, session::FULLSIM},
    {NameRule::pikra, session::DUV},
    {NameRule::upper, session::FULLSIM},
    {NameRule::as_stored, session::DUV},
    {NameRule::upper, session::DUV},
    {NameRule::as_stored, session::DUV},
    {NameRule::as_stored, session::DUV},
}};

// Part-number fragments of the families whose core modes name them.
constexpr std::array<std::string_view, 5> kQuelvFragments = {"QV08", "QV12", "QV16", "QVHC", "QVRS"};
constexpr std::array<std::string_view, 6> kZunfoFragments = {"51AC", "51QE", "51JM", "51EM", "51MM", "51AG"};
constexpr std::array<std::string_view, 1> kPikraFragments = {"PK56"};
constexpr std::array<std::string_view, 2> kFallbackFragments = {"QV08", "QVHC"};
// Must hold one of kFallbackFragments, as it goes through the same filter as a stored name.
constexpr std::string_view kFallbackPart = "QV08GP32";
constexpr std::string_view kZunfoLongPrefix = "ZUNFOCORE";
constexpr std::string_view kZunfoShortPrefix = "ZF";

// All or nothing: the full name if any fragment occurs anywhere in it, otherwise empty. The search
// is case-sensitive, so callers pass upper-case text.
std::string keep_when_holding(const std::string& name, std::span<const std::string_view> fragments) {
  const bool held = std::any_of(fragments.begin(), fragments.end(),
                                [&](std::string_view f) { return name.find(f) != std::string::npos; });
  return held ? name : std::string();
}

// Replaces the first long prefix only: "ZUNFOCORE51AC128" becomes "ZF51AC128". A name without it,
// or an empty one, passes through.
std::string normalized_zunfo(std::string name) {
  const std::size_t at = name.find(kZunfoLongPrefix);
  if (at != std::string::npos) name.replace(at, kZunfoLongPrefix.size(), kZunfoShortPrefix);
  return name;
}

std::string handled_name(NameRule rule, std::string_view stored, bool stored_present) {
  const std::string upper = upper_case(stored);
  switch (rule) {
    case NameRule::as_stored:
      return std::string(stored);
    case NameRule::upper:
      return upper;
    case NameRule::quelv:
      return keep_when_holding(upper, kQuelvFragments);
    case NameRule::zunfo:
      return normalized_zunfo(keep_when_holding(upper, kZunfoFragments));
    case NameRule::pikra:
      return keep_when_holding(upper, kPikraFragments);
    case NameRule::fallback:
      // An absent setting yields "QV08GP32", which passes by its "QV08". A setting that is present
      // but empty is filtered as empty text and stays empty.
      return keep_when_holding(stored_present ? upper : std::string(kFallbackPart), kFallbackFragments);
  }
  return {};
}

}  // namespace

DeviceSelection select_device(std::uint32_t core_mode, std::string_view stored, bool stored_present) {
  // The table has 14 rows, so core mode 13 is the last one looked up; 14 and above take the
  // fallback rule in FULLSIM.
  const CoreModeRow row = core_mode < kCoreModes.size() ? kCoreModes[core_mode]
                                                        : CoreModeRow{NameRule::fallback, session::FULLSIM};
  return {handled_name(row.rule, stored, stored_present), row.mode};
}

std::string renamed_vendor(std::string_view name) {
  constexpr std::string_view kOld = "SOVREK";
  constexpr std::string_view kNew = "Brovik";
  std::string text(name);
  std::string upper = upper_case(name);
  // The search runs on the upper-case copy and the edit on both strings. Old and new word are six
  // characters each, so an offset found in one stays valid in the other; words of different length
  // would still need both replaced in step.
  for (std::size_t at = upper.find(kOld); at != std::string::npos; at = upper.find(kOld, at + kNew.size())) {
    text.replace(at, kOld.size(), kNew);
    upper.replace(at, kOld.size(), kNew);
  }
  return text;
}

}  // namespace kv::sessionlib

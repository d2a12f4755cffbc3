// Decoding of version replies, kept apart from the exchanges so that the
// rules can be checked on their own.
#include <charconv>
#include <string_view>

#include "kv/probe/probe_commands.h"

namespace kv::probe {
namespace {
constexpr std::uint8_t kAsciiZero = 48;
constexpr std::uint32_t kLargestExtendedVersion = 9999;
}  // namespace

// The words carry ASCII characters: 0x342E and 0x3132, the text "4.12", give major 4 and minor 12.
// The low byte of word1 is ignored, and no byte is checked for being a digit.
ProbeVersion version_from_block_words(std::uint16_t word1, std::uint16_t word2) {
  ProbeVersion v;
  v.major = static_cast<std::uint8_t>((word1 >> 8) - kAsciiZero);
  const auto tens = static_cast<std::uint8_t>((word2 >> 8) - kAsciiZero);
  const auto ones = static_cast<std::uint8_t>((word2 & 0xFF) - kAsciiZero);
  v.minor = static_cast<std::uint8_t>(tens * 10u + ones);
  return v;
}

std::uint32_t extended_version_from_words(std::uint16_t w1, std::uint16_t w2) {
  const std::uint32_t v = (static_cast<std::uint32_t>(w1) << 16) | w2;
  // Anything above 9999 counts as no version, so words of all ones give 0, while 0 and 1234 give
  // 1234.
  return v > kLargestExtendedVersion ? 0 : v;
}

std::uint8_t extended_version_code(Universal_Framework_Section kind) {
  switch (kind) {
    case Universal_Framework_Section::MicroBoot:
      return 0;
    case Universal_Framework_Section::BootLoader:
      return 1;
    case Universal_Framework_Section::BootLoaderPP:
      return 2;
    case Universal_Framework_Section::BootStrapLoader:
      return 5;
    case Universal_Framework_Section::IntApplication:
      return 2;
    case Universal_Framework_Section::ExtApplicationBoot1:
      return 3;
    case Universal_Framework_Section::ExtApplicationBoot2:
      return 4;
  }
  // Reached only by a value outside the listed enumerators, which then gets the same code as
  // IntApplication.
  return 2;
}

// The two code sets differ only for BootLoaderPP, which is 1 here and 2 in extended_version_code.
std::uint8_t extended_info_code(Universal_Framework_Section kind) {
  return kind == Universal_Framework_Section::BootLoaderPP ? 1 : extended_version_code(kind);
}

// Expects four version bytes, high byte first, then optionally a decimal number, a comma and a
// text. The bytes 00 00 04 D2 followed by "12,main" give version 1234, second version 12 and the
// text "main". The result is built in a local, so info stays untouched on failure.
bool extended_info_from_text(std::string_view text, ExtendedFirmwareInfo& info) {
  constexpr std::size_t kVersionBytes = 4;
  if (text.size() < kVersionBytes) return false;
  ExtendedFirmwareInfo parsed;
  for (std::size_t i = 0; i < kVersionBytes; ++i)
    parsed.version = parsed.version << 8 | static_cast<std::uint8_t>(text[i]);
  const std::string_view rest = text.substr(kVersionBytes);
  // A single byte after the version is ignored, and the second version and text keep their
  // defaults.
  if (rest.size() > 1) {
    const auto comma = rest.find(',');
    if (comma == std::string_view::npos) return false;
    unsigned second = 0;
    const auto r = std::from_chars(rest.data(), rest.data() + comma, second);
    // The number must fill everything before the comma: ",main", "12x,main" and "256,main" are all
    // refused.
    if (comma == 0 || r.ec != std::errc{} || r.ptr != rest.data() + comma || second > 255) return false;
    parsed.second_version = static_cast<std::uint8_t>(second);
    parsed.image_text = rest.substr(comma + 1);
  }
  info = parsed;
  return true;
}

// Accepts one major digit, a dot and one or two minor digits; later characters are ignored. The
// minor part is read as a number, so "4.7" and "4.07" both give 7. Both parts are parsed before
// version is written, so a failure leaves it as it was.
bool version_from_text(std::string_view text, ProbeVersion& version) {
  if (text.size() < 2 || text[1] != '.') return false;
  unsigned major = 0;
  unsigned minor = 0;
  const std::string_view minor_text = text.substr(2, 2);
  if (std::from_chars(text.data(), text.data() + 1, major).ec != std::errc{}) return false;
  const auto parsed = std::from_chars(minor_text.data(), minor_text.data() + minor_text.size(), minor);
  if (parsed.ec != std::errc{} || parsed.ptr != minor_text.data() + minor_text.size()) return false;
  version.major = static_cast<std::uint8_t>(major);
  version.minor = static_cast<std::uint8_t>(minor);
  return true;
}

}  // namespace kv::probe

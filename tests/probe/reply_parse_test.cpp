// The decoding rules of version replies, apart from any probe.
#include <gtest/gtest.h>

#include "kv/probe/probe_commands.h"

namespace {

TEST(ReplyParse, VersionBlockWordsAreAsciiDigits) {
  struct Case {
    std::uint16_t w1, w2;
    std::uint8_t major, minor;
  };
  // Each word holds two characters: 0x312E is "1." and 0x3233 is "23", which gives 1 and 23. The
  // minor part is read as a decimal number, not as two separate digits.
  for (const Case& c :
       {Case{0x312E, 0x3233, 1, 23}, Case{0x392E, 0x3939, 9, 99}, Case{0x302E, 0x3030, 0, 0}}) {
    const kv::probe::ProbeVersion v = kv::probe::version_from_block_words(c.w1, c.w2);
    EXPECT_EQ(v.major, c.major) << std::hex << c.w1;
    EXPECT_EQ(v.minor, c.minor) << std::hex << c.w2;
  }
}

TEST(ReplyParse, ExtendedVersionAbove9999IsZeroAndCodesFollowTheKind) {
  // 0x270F is 9999, the highest value accepted, and 0x2710 is one more. Words 1 and 0 make 65536,
  // which shows that the high word takes part in the limit.
  EXPECT_EQ(kv::probe::extended_version_from_words(0, 0x270F), 9999u);
  EXPECT_EQ(kv::probe::extended_version_from_words(0, 0x2710), 0u);
  EXPECT_EQ(kv::probe::extended_version_from_words(1, 0), 0u);
  using K = kv::probe::Universal_Framework_Section;
  // These codes belong to the version query. BootLoaderPP and IntApplication share code 2, so the
  // kind cannot be worked out from the code.
  const std::pair<K, std::uint8_t> codes[] = {{K::MicroBoot, 0},          {K::BootLoader, 1},
                                              {K::BootLoaderPP, 2},       {K::BootStrapLoader, 5},
                                              {K::IntApplication, 2},     {K::ExtApplicationBoot1, 3},
                                              {K::ExtApplicationBoot2, 4}};
  for (const auto& [kind, code] : codes) EXPECT_EQ(kv::probe::extended_version_code(kind), code);
}

TEST(ReplyParse, ProgrammerVersionTextNeedsDigitDotDigits) {
  struct Case {
    const char* text;
    bool parses;
    std::uint8_t major, minor;
  };
  // Exactly one digit may stand before the dot, so "12.3" fails. The minor part is taken as a
  // number: "1.2" gives 2, not 20, and "1.05" gives 5.
  for (const Case& c : {Case{"9.99", true, 9, 99}, Case{"1.05", true, 1, 5}, Case{"1.2", true, 1, 2},
                        Case{"12.3", false, 0, 0}, Case{"1.x3", false, 0, 0}, Case{"", false, 0, 0},
                        Case{"x.23", false, 0, 0}}) {
    kv::probe::ProbeVersion v;
    EXPECT_EQ(kv::probe::version_from_text(c.text, v), c.parses) << c.text;
    // After a failed parse nothing is promised about the contents of v, so they are compared only
    // on success.
    if (c.parses) {
      EXPECT_EQ(v.major, c.major) << c.text;
      EXPECT_EQ(v.minor, c.minor) << c.text;
    }
  }
}

}  // namespace

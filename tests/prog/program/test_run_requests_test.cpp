// RT's mailbox requests over the memory target (texts in its RAM), and the
// feature table they fill.
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "kv/prog/program/calibration_test.h"
#include "kv/prog/program/feature_table.h"
#include "program_fixture.h"

namespace prog_program_test {
namespace {

using program::FeatureBytes;
using program::MailboxWords;

// Start of the RAM area from which put() hands out space.
constexpr std::uint32_t kTexts = 0x20008000;

class TestRunRequests : public ProgramFixture {
 protected:
  void TearDown() override { program::clear_features(); }

  // `text` in RAM; its address.
  std::uint32_t put(const std::string& text) {
    // No terminator is stored, so a request must pass the length itself. The 16 bytes between
    // texts keep them apart: after "CAL" at 0x20008000 the next text starts at 0x20008013.
    const std::uint32_t at = kTexts + used;
    for (std::size_t i = 0; i < text.size(); ++i) target.store(at + i, static_cast<std::uint8_t>(text[i]));
    used += static_cast<std::uint32_t>(text.size()) + 16;
    return at;
  }
  // The words are passed by value and changed in place by the engine, so the returned copy is what
  // the target would find in its mailbox.
  MailboxWords serve(MailboxWords words) {
    program::serve_test_run_request(words);
    return words;
  }
  static FeatureBytes bytes(const std::string& text) { return FeatureBytes(text.begin(), text.end()); }

  std::uint32_t used = 0;
};

TEST_F(TestRunRequests, EachRequestAnswersInItsWords) {
  const std::string long_text(256, 'x');
  const std::uint32_t name = put("CAL");
  const std::uint32_t value = put("\x01\x02\x03");
  const std::uint32_t log = put("pass\r\nfake line");
  const std::uint32_t big = put(long_text);

  // The words are the command, then address and length of the value, then address and length of
  // the name. The 9 in word 5 is a leftover that must become 0, which proves that the request
  // writes its status.
  MailboxWords w = serve({program::kAddFeatureRequest, value, 3, name, 3, 9});
  EXPECT_EQ(w[5], 0u);
  EXPECT_EQ(w[15], 0u);
  EXPECT_TRUE(shown("Feature Recovered from programmed application : CAL with a length of 3 bytes."));
  EXPECT_EQ(program::feature_value("CAL"), bytes("\x01\x02\x03"));

  // A name of 256 characters is one above the limit of 255 and is refused with 2 in word 15.
  w = serve({program::kAddFeatureRequest, value, 3, big, 256});
  EXPECT_EQ(w[15], 2u);
  EXPECT_TRUE(shown("Error: Add Feature string greater than 255 characters"));
  w = serve({program::kAddFeatureRequest, value, 0xFFFFFFF0u, name, 3});
  EXPECT_EQ(w[15], 2u) << "the target never sizes what the host reads";
  // Neither refused request has changed the value stored before.
  EXPECT_EQ(program::feature_value("CAL"), bytes("\x01\x02\x03"));

  // Older lines are dropped so that the following checks cannot match them.
  sandbox.host.clear_output();
  // Length 15 is "pass", the two control codes and "fake line". The carriage return and the line
  // feed each become a space, hence two spaces in the expected text.
  w = serve({program::kWriteToLogRequest, log, 15, 7});
  EXPECT_EQ(w[3], 0u);
  EXPECT_TRUE(shown("TESTLOG : pass  fake line")) << "control codes of the target's text are not passed on";
  w = serve({program::kWriteToLogRequest, big, 256});
  EXPECT_EQ(w[15], 1u);
  EXPECT_TRUE(shown("Error: Write to Log string greater than 255 characters"));

  // Word 4 is the length of the question and word 5 that of the preset answer, so only "pass" of
  // the longer log text is shown to the user.
  w = serve({program::kInputQueryRequest, log, put("7"), 0, 4, 1});
  EXPECT_EQ(w[15], 1u) << "no live user: no answer";
  EXPECT_TRUE(shown("INPUT QUERY : No input"));
  w = serve({program::kInputQueryRequest, big, put("7"), 0, 256, 1});
  EXPECT_EQ(w[15], 2u);
  EXPECT_TRUE(shown("TESTLOG Error: Input Query string greater than 255 characters"));

  // Four text addresses are followed by their four lengths. Word 9 takes the chosen button, and
  // the 77 in it must be replaced by 0.
  w = serve({program::kDisplayDialogRequest, log, log, log, log, 4, 4, 4, 4, 77});
  EXPECT_EQ(w[9], 0u) << "no button chosen";
  // All 16 words are filled beforehand. One text that is too long resets everything behind the
  // command word, so here the refusal is not reported in word 15 as it is for the other requests.
  w = serve({program::kDisplayDialogRequest, log, log, log, big, 4, 4, 4, 256, 77, 1, 2, 3, 4, 5, 6});
  EXPECT_EQ(w, (MailboxWords{program::kDisplayDialogRequest}));
  EXPECT_TRUE(shown("Error: Display Dialog string greater than 255 characters"));

  // An unknown command is named in decimal: 0x0AA00077 is 178258039.
  w = serve({0x0AA00077});
  EXPECT_EQ(w[15], 1u);
  EXPECT_TRUE(shown("Error: Command Code 178258039 not yet implemented"));
}

TEST_F(TestRunRequests, TheTimeRequestsGiveTheClockInWords) {
  for (const bool utc : {false, true}) {
    SCOPED_TRACE(utc);
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    if (utc) {
      gmtime_r(&now, &t);
    } else {
      localtime_r(&now, &t);
    }
    const MailboxWords w =
        serve({utc ? program::kUtcTimeRequest : program::kLocalTimeRequest, 0, 0, 0, 0, 0, 0, 0, 9});
    // The words hold calendar values, not the offsets of std::tm: tm_year 100 becomes 2000 and
    // tm_mon 0 becomes 1.
    EXPECT_EQ(w[1], static_cast<std::uint32_t>(t.tm_year + 1900));
    EXPECT_EQ(w[2], static_cast<std::uint32_t>(t.tm_mon + 1));
    EXPECT_EQ(w[3], static_cast<std::uint32_t>(t.tm_mday));
    EXPECT_EQ(w[4], static_cast<std::uint32_t>(t.tm_hour));
    // A second of 60 is allowed because std::tm permits a leap second. Finer fields get ranges
    // only, since the clock moves on between the two readings.
    EXPECT_LE(w[6], 60u);
    EXPECT_LT(w[7], 1000u);
    EXPECT_EQ(w[8], 0u);
    EXPECT_TRUE(shown(utc ? "UTC Time:    " : "Local Time:    "));
  }
}

TEST_F(TestRunRequests, TheFeatureTableHoldsTenUserFeaturesAndTheDates) {
  // Fills the ten places. From then on store_feature() changes nothing, neither for the new name
  // F11 nor for F3, which is already in the table.
  for (int i = 1; i <= 10; ++i)
    program::store_feature("F" + std::to_string(i), bytes("v" + std::to_string(i)));
  program::store_feature("F3", bytes("new"));
  program::store_feature("F11", bytes("eleventh"));
  EXPECT_EQ(program::feature_value("F3"), bytes("v3")) << "a full table takes no replacement either";
  EXPECT_TRUE(program::feature_value("F11").empty());
  EXPECT_TRUE(program::feature_value("f1").empty()) << "names compare exactly";
  // Blanks around the name are ignored in a lookup, while upper and lower case are distinct.
  EXPECT_EQ(program::feature_value("  F10 "), bytes("v10"));
  program::clear_features();
  program::store_feature("F1", bytes("a"));
  // With places free, storing under an existing name replaces the value.
  program::store_feature("F1", bytes("b"));
  program::store_feature("", bytes("c"));
  program::store_feature("E", {});
  EXPECT_EQ(program::feature_value("F1"), bytes("b"));
  EXPECT_TRUE(program::feature_value("E").empty());
  EXPECT_TRUE(program::feature_value("   ").empty());

  // The dates are found although nobody stored them and the table was just cleared. The 11 bytes
  // are ten characters and a closing zero, with the year in front of the first dash.
  const FeatureBytes date = program::feature_value("DATESTR");
  ASSERT_EQ(date.size(), 11u);
  EXPECT_EQ(date.back(), 0);
  EXPECT_EQ(std::string(date.begin(), date.end() - 1), program::local_date_text());
  EXPECT_EQ(date[4], '-');
  const FeatureBytes stamp = program::feature_value("DATETIMESTR");
  ASSERT_EQ(stamp.size(), 23u);
  // The stamp also counts its last byte as a terminator, so AM or PM is at indexes 20 and 21 of
  // the 23 bytes.
  const std::string suffix(stamp.end() - 3, stamp.end() - 1);
  EXPECT_TRUE(suffix == "AM" || suffix == "PM") << suffix;
}

}  // namespace
}  // namespace prog_program_test

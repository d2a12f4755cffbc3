// The programming-options form exchanged with the host through the stand-in
// host-link library, and the whole road from a device's description file.
#include <gtest/gtest.h>

#include <string>

#include "algorithm_lines.h"
#include "form_host.h"
#include "kv/session/device_database.h"
#include "kv/session/option_fields.h"
#include "kv/session/programming_options_form.h"
#include "kv/session/trim_settings.h"
#include "options_fixture.h"

namespace kv::session {
namespace {

using testing::address_range_line;
using testing::BodyWriter;
using testing::decode_form;
using testing::FormRequest;
using testing::trim_range_line;
using testing::zunfo_trim_line;

const std::string kOverlap12 =
    "An overlap was detected between Preserve Memory Ranges 1 and 2. Both ranges have been combined in "
    "Memory "
    "Range 1, and Memory Range 2 has been disabled.";

// Addresses are kept as text, the way they travel, so a test can send them with a $, as a bare 0
// or empty.
struct AnswerRange {
  bool active;
  std::string start, end;
};

// The host's answer: the form's words, the button, then the fields.
std::vector<std::uint8_t> answer(std::uint8_t button, const std::vector<AnswerRange>& ranges,
                                 const std::string& requested = "35000", bool custom_trim = false,
                                 std::uint16_t word1 = 5) {
  BodyWriter w;
  // The first two words identify the form; a test passes another word1 to send an answer that
  // belongs to a different form.
  w.word(word1).word(3).byte(button);
  w.flag(true).byte(1).text("/opt/own.alg").flag(false).flag(true).flag(true);
  // No count is written, so a full answer needs exactly three ranges. An empty list will do for
  // button 3, after which the fields are not read.
  for (const AnswerRange& r : ranges) w.flag(r.active).text(r.start).text(r.end);
  // This is the fourth range, with absolute addresses: $10000100 is stored as 0x100 once the base
  // address is taken off.
  w.flag(true).text("$10000100").text("$10000200");
  w.text(requested).flag(custom_trim).flag(true).flag(true).text("$3A");
  return w.bytes;
}

// SetUp asks partition_support, which a derived fixture overrides. That works in SetUp and would
// not in the constructor, where the override is not yet in effect.
class OptionsForm : public ::testing::Test, public testing::OptionsFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host.ready());
    // The base address is 0x10000000 and the memory runs from offset 0 to 0x1FFFF, so valid
    // addresses are 0x10000000 to 0x1001FFFF. The mask FFFFFC00 makes blocks of 0x400 bytes.
    std::vector<std::string> lines = {
        "NO_BASE_ADDRESS=10000000/",
        address_range_line("00000000", "0001FFFF", "01", "FFFFFC00", "00000000")};
    if (partition_support()) lines.push_back("USER=PA Partition");
    write_algorithm(lines);
    // The trim values are set after this load, so the tests start from these numbers whatever the
    // load stored.
    Load_Trim_Parameters(state);
    set_trim(state, TrimField::range_low, 640);
    set_trim(state, TrimField::range_high, 39062.5L);
    set_trim(state, TrimField::value, 1344);
    set_trim(state, TrimField::requested_frequency, 35000.5L);
  }
  virtual bool partition_support() const { return true; }
  // Requests are counted from 0 over the host's whole life, so a test with several rounds adds the
  // count it had at the start of the round.
  FormRequest request(int index) const { return decode_form(host.request_body(index)); }

  testing::FormHost host;
};

TEST_F(OptionsForm, PageOneCarriesTheRecordWithTheBaseAddressAdded) {
  assign(status_text(state), "Ready");
  erase_without_asking(state) = 1;
  algorithm_index(state) = 2;
  assign(device.alternative_algorithms[0], "alt1.alg");
  // The blanks around this name are not sent: the expected body holds "alt2.alg".
  assign(device.alternative_algorithms[1], " alt2.alg ");
  assign(alternative_algorithm_path(state), "/x/own.alg");
  auto_sync(state) = 1;
  state.do_trim = 1;
  range(1) = {0x1000, 0x1FFF, 1};
  range(4) = {0x100, 0x200, 1};
  eeprom_range_active(state) = 1;
  form_message(FormMessage::overlap_2_3) = "old";
  state.do_partitioning = 1;
  state.partition_param = 0x3A;

  Send_Programming_Options(state, 1);

  // The body is written out field by field, so a changed order or width shows as a difference. A
  // range that is off gets the base address too: 0 is sent as 10000000.
  BodyWriter expected;
  expected.word(5).word(3).byte(1).text("Ready").flag(true).byte(2).text("alt1.alg").text("alt2.alg");
  for (int n = 3; n <= 10; ++n) expected.text("");
  expected.text("/x/own.alg").flag(false).flag(true).flag(true);
  expected.text("640.00").text("39062.50").text("1344.00").text("35000.50").flag(false);
  expected.flag(true).text("10001000").text("10001FFF");
  for (int n = 2; n <= 3; ++n) expected.flag(false).text("10000000").text("10000000");
  expected.flag(true).flag(false).text("10000100").text("10000200");
  for (int n = 1; n <= 12; ++n) expected.text(n == 11 ? "old" : "");
  expected.flag(false).flag(true).flag(true).text("003A");
  expected.text("EEPROM Data Set Size : FlexNVM Partition Code")
      .text("EEPROM Data Set Size must be within 0x00..0x3F")
      .text("FlexNVM Partition Code must be within 0x00...0x0E");
  EXPECT_EQ(host.request_body(0), expected.bytes);
  // Sending page 1 changes the record as well as reading it: the ranges now hold absolute
  // addresses, and the active flag set above has become 0.
  EXPECT_EQ(held(1).start, 0x10001000u);
  EXPECT_EQ(held(4).end, 0x10000200u);
  EXPECT_EQ(eeprom_range_active(state), 0);

  Send_Programming_Options(state, 2);
  // Adding the base a second time would have given 20001000.
  EXPECT_EQ(request(1).page, 2);
  EXPECT_EQ(request(1).preserve[0].start, "10001000") << "only page 1 adds the base address";
}

TEST_F(OptionsForm, CancelEndsWithALastSendOfPageFive) {
  range(1) = {0x1000, 0x1FFF, 1};
  // One flag after the button is enough here, because a cancel stops the reading.
  host.queue_answer(BodyWriter().word(5).word(3).byte(3).flag(false).bytes);
  EXPECT_EQ(Programming_Options_Dialog(state), kFormCancelled);
  ASSERT_EQ(host.exchanges(), 2);
  EXPECT_EQ(request(0).page, 1);
  // The closing send carries the dialog's result as its page number: 5 for cancelled, and 4 for
  // accepted as in the next test.
  EXPECT_EQ(request(1).page, 5);
  EXPECT_TRUE(request(1).complete);
  EXPECT_EQ(erase_without_asking(state), 0) << "a cancelled form reads nothing";
  EXPECT_EQ(held(1).enabled, 1);
}

TEST_F(OptionsForm, CheckedRangesAreSnappedAndStoredRelative) {
  host.queue_answer(
      answer(2, {{true, "$10001234", "$10001234"}, {false, "0", "0"}, {true, "0", "$10000000"}}));
  EXPECT_EQ(Programming_Options_Dialog(state), kFormAccepted);
  ASSERT_EQ(host.exchanges(), 2);
  EXPECT_EQ(request(1).page, 4);
  // The start is cut down to its block and the end moved to the last byte of its block. 0x10001234
  // for both gives 0x10001000 to 0x100013FF, and less the base 0x1000 to 0x13FF.
  EXPECT_EQ(held(1).start, 0x1000u);
  EXPECT_EQ(held(1).end, 0x13FFu);
  // 0 stands for the first range's start.
  EXPECT_EQ(held(3).start, 0u);
  EXPECT_EQ(held(3).end, 0x3FFu);
  // The fourth range is not snapped: rounding down to a 0x400 block would have turned 0x100 into
  // 0.
  EXPECT_EQ(held(4).start, 0x100u);
  EXPECT_EQ(eeprom_range_active(state), 0);
  EXPECT_EQ(erase_without_asking(state), 1);
  EXPECT_EQ(algorithm_index(state), 1);
  EXPECT_EQ(text_of(alternative_algorithm_path(state)), "/opt/own.alg");
  EXPECT_EQ(get_trim(state, TrimField::requested_frequency), 35000);
  EXPECT_EQ(state.do_partitioning, 1);
  EXPECT_EQ(std::uint16_t{state.partition_param}, 0x3A);
}

TEST_F(OptionsForm, ProblemsComeBackOnTheNextPage) {
  struct Case {
    const char* name;
    std::vector<AnswerRange> ranges;
    bool custom_trim;
    std::string requested;
    // Messages are counted from 0. The start and end of range n are at 2(n-1) and 2(n-1)+1, so the
    // start of range 2 is 2 and the end of range 3 is 5. The overlap of ranges 1 and 2 is 8, and
    // the trim message is 11.
    std::size_t message;
    std::string text;
  };
  // Each case has one problem. 0x10001800 lies inside the first range, 0x30000000 and 0x20000000
  // lie beyond the memory's end at 0x1001FFFF, and 39063 is half a unit above the upper trim limit
  // of 39062.5.
  const Case cases[] = {
      {"overlap 1-2",
       {{true, "$10001000", "$10001FFF"}, {true, "$10001800", "$10002FFF"}, {false, "0", "0"}},
       false,
       "35000",
       8,
       kOverlap12},
      {"start outside",
       {{false, "0", "0"}, {true, "$30000000", "$10001FFF"}, {false, "0", "0"}},
       false,
       "35000",
       2,
       "Error: The preserve2 start range address you have entered is not within the non-volatile memory "
       "range for "
       "this device/algorithm."},
      {"end outside",
       {{false, "0", "0"}, {false, "0", "0"}, {true, "$10001000", "$20000000"}},
       false,
       "35000",
       5,
       "Error: The preserve3 end range address you have entered is not within the non-volatile memory range "
       "for "
       "this device/algorithm."},
      {"custom trim outside",
       {{false, "0", "0"}, {false, "0", "0"}, {false, "0", "0"}},
       true,
       "39063",
       11,
       "Error: Custom trim frequency is not within valid range"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int first = host.exchanges();
    host.queue_answer(answer(2, c.ranges, c.requested, c.custom_trim));
    // The bad answer brings the form back, so a second one has to cancel it. That makes three
    // sends: page 1, the page with the message and the closing one.
    host.queue_answer(answer(3, {}));
    EXPECT_EQ(Programming_Options_Dialog(state), kFormCancelled);
    ASSERT_EQ(host.exchanges(), first + 3);
    const FormRequest again = request(first + 1);
    EXPECT_TRUE(again.complete);
    EXPECT_EQ(again.page, kFormShowAgain);
    // The other messages must be empty, which also shows that nothing is carried over from the
    // case before.
    for (std::size_t m = 0; m < again.messages.size(); ++m) {
      EXPECT_EQ(again.messages[m], m == c.message ? c.text : "") << m;
    }
    EXPECT_EQ(request(first + 2).page, kFormCancelled);
  }
  // The overlap's merge shows on its second page: range 1 covers both, range 2 is off.
  const FormRequest merged = request(1);
  EXPECT_TRUE(merged.preserve[0].active);
  EXPECT_EQ(merged.preserve[0].start, "10001000");
  EXPECT_EQ(merged.preserve[0].end, "10002FFF");
  EXPECT_FALSE(merged.preserve[1].active);
}

TEST_F(OptionsForm, DefaultsButtonShowsTheFormAgainWithTheFirstRange) {
  // Set to 1 so that the false sent with the defaults page shows a change.
  state.custom_trim = 1;
  // The answer chooses algorithm 1, which the defaults read again.
  assign(device.alternative_algorithms[0], "flash.alg");
  // The second range, $1 to $2, lies outside the memory, yet the defaults button leads to the
  // defaults page and not to an error.
  host.queue_answer(answer(1, {{true, "$10001000", "$10001FFF"}, {true, "$1", "$2"}, {false, "0", "0"}}));
  host.queue_answer(answer(3, {}));
  EXPECT_EQ(Programming_Options_Dialog(state), kFormCancelled);
  const FormRequest defaults = request(1);
  EXPECT_EQ(defaults.page, kFormDefaults);
  EXPECT_FALSE(defaults.custom_trim);
  for (const FormRequest::Range& r : defaults.preserve) {
    EXPECT_FALSE(r.active);
    EXPECT_EQ(r.start, "10000000");
    EXPECT_EQ(r.end, "10000000");
  }
}

TEST_F(OptionsForm, AnswersThatEndTheExchangeAtOnce) {
  struct Case {
    const char* name;
    bool reply;
    std::vector<std::uint8_t> body;
  };
  const Case cases[] = {
      {"no reply", false, {}},
      {"another form's words", true, answer(2, {{true, "$30000000", "0"}, {}, {}}, "1", true, 4)},
      {"another button", true, answer(7, {{true, "$30000000", "0"}, {}, {}}, "1", true)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int first = host.exchanges();
    // The record is filled again in each round, so that fields cleared by a missing reply can be
    // told from fields that were empty before.
    range(1) = {0x1000, 0x1FFF, 1};
    erase_without_asking(state) = 1;
    state.do_trim = 1;
    assign(alternative_algorithm_path(state), "/x/own.alg");
    c.reply ? host.queue_answer(c.body) : host.queue_no_reply();
    EXPECT_EQ(Programming_Options_Dialog(state), kFormAccepted);
    ASSERT_EQ(host.exchanges(), first + 2);
    EXPECT_EQ(request(first + 1).page, kFormAccepted);
    for (std::size_t m = 0; m < kFormMessageCount; ++m) EXPECT_TRUE(form_message(FormMessage(m)).empty());
    if (c.reply) {
      // The base address is not taken off either, or 0x20000000 would be held.
      EXPECT_EQ(held(1).start, 0x30000000u) << "taken unchecked";
      continue;
    }
    // A missing reply reads as zeros and empty text, which overwrite the record although the
    // dialog reports that it was accepted.
    EXPECT_EQ(erase_without_asking(state), 0);
    EXPECT_EQ(state.do_trim, 0);
    EXPECT_EQ(text_of(alternative_algorithm_path(state)), "");
    EXPECT_EQ(held(1).enabled, 0);
    EXPECT_EQ(held(1).start, 0u);
    EXPECT_EQ(get_trim(state, TrimField::requested_frequency), 0);
    EXPECT_EQ(std::uint16_t{state.partition_param}, 0);
  }
}

// Without the partition line in the algorithm file, the device does not offer partitioning.
class OptionsFormWithoutPartitions : public OptionsForm {
 protected:
  bool partition_support() const override { return false; }
};

TEST_F(OptionsFormWithoutPartitions, TheAnswerCannotAskForPartitioning) {
  // The answer asks for partitioning with $3A, as in the tests above, but here both fields stay 0
  // in the record.
  host.queue_answer(answer(7, {{false, "0", "0"}, {false, "0", "0"}, {false, "0", "0"}}));
  EXPECT_EQ(Programming_Options_Dialog(state), kFormAccepted);
  EXPECT_FALSE(request(0).partition_supported);
  EXPECT_EQ(state.do_partitioning, 0);
  EXPECT_EQ(std::uint16_t{state.partition_param}, 0);
}

}  // namespace
}  // namespace kv::session

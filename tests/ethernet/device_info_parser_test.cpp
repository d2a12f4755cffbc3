// The device-information text: which word lands in which field, and what the
// defaults are when a word is missing or not a number.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "kv/ethernet/device_info.h"
#include "kv/ethernet/duration_text.h"

namespace {

// A plain copy of a parsed record, so that an expected record can be written as one brace list.
// The many neighbouring strings would still compile if swapped, so fields_of and the case table
// must both follow this member order.
struct Fields {
  std::int32_t type;
  std::string name, word4;
  bool flag5, flag6;
  std::string word7, word8, architecture, mac, first, second, revision, rest, word13;
};

Fields fields_of(const kv::ethernet::TDeviceInfo& r) {
  return {r.device_type,
          r.device_name.str(),
          r.word4.str(),
          r.flag5,
          r.flag6,
          r.word7.str(),
          r.word8.str(),
          r.architecture.str(),
          r.mac_address.str(),
          r.first_duration.str(),
          r.second_duration.str(),
          r.hardware_revision.str(),
          r.rest_text.str(),
          r.word13.str()};
}

// Compares with EXPECT rather than ASSERT, so one run reports each wrong field and not just the
// first.
void expect_fields(const Fields& got, const Fields& want) {
  EXPECT_EQ(got.type, want.type);
  EXPECT_EQ(got.name, want.name);
  EXPECT_EQ(got.word4, want.word4);
  EXPECT_EQ(got.flag5, want.flag5);
  EXPECT_EQ(got.flag6, want.flag6);
  EXPECT_EQ(got.word7, want.word7);
  EXPECT_EQ(got.word8, want.word8);
  EXPECT_EQ(got.architecture, want.architecture);
  EXPECT_EQ(got.mac, want.mac);
  EXPECT_EQ(got.first, want.first);
  EXPECT_EQ(got.second, want.second);
  EXPECT_EQ(got.revision, want.revision);
  EXPECT_EQ(got.rest, want.rest);
  EXPECT_EQ(got.word13, want.word13);
}

// In the full text the ninth word is the revision, the tenth the MAC address, the next two are
// seconds, and then come word13, the architecture and the rest. 93784 s is 1 day, 2 hours and some
// minutes, giving 01d02h; 777600 s is 9 days, giving 01w02d.
TEST(DeviceInfoParser, WordsLandInTheirFields) {
  struct Case {
    const char* name;
    const char* text;
    // Listed in the order of Fields, not of the text: ARM is the fourteenth word but comes eighth
    // here, and EMU42, the thirteenth, comes last.
    Fields want;
  };
  // Records start with revision "old" so that an untouched field shows.
  const Case cases[] = {
      {"full text of a type-12 programmer",
       "Kelvane,12,Alpha,Halberd,1,0,Production,Standard,Rev. "
       "C,02:4B:56:00:1A:F3,93784,777600,EMU42,ARM,Ready now",
       {12, "Alpha", "Halberd", true, false, "Production", "Standard", "ARM", "02:4B:56:00:1A:F3", "01d02h",
        "01w02d", "Rev. C", "Ready", "EMU42"}},
      {"eight words",
       "Kelvane,12,Alpha,Halberd,1,0,w7,w8",
       {12, "Alpha", "Halberd", true, false, "w7", "w8", "", "", "--h--m", "--h--m", "old", "", ""}},
      {"eight words of type 0",
       "Kelvane,0,Alpha,Halberd,1,0,w7,w8",
       {0, "Alpha", "Halberd", true, false, "w7", "w8", "", "", "--h--m", "--h--m", "Rev. B", "", ""}},
      {"type 0 with a revision word",
       "Kelvane,0,Alpha,Halberd,1,0,w7,w8,Rev. D,extra",
       {0, "Alpha", "Halberd", true, false, "w7", "w8", "", "", "--h--m", "--h--m", "Rev. D", "", ""}},
      {"ten words",
       "Kelvane,12,Alpha,Halberd,1,0,w7,w8,w9,w10",
       {12, "Alpha", "Halberd", true, false, "w7", "w8", "", "", "--h--m", "--h--m", "w9", "w10", ""}},
      {"fifth word not a number shifts the rest one word earlier",
       "Kelvane,12,Alpha,Halberd,x,w6,w7,w8,w9,00:11,60,120,w13,w14",
       {12, "Alpha", "Halberd", false, false, "w6", "w7", "w13", "w9", "--h--m", "00h01m", "w8", "w14",
        "120"}},
      {"type word not a number",
       "Kelvane,twelve,Alpha,Halberd,0,1,w7,w8",
       {255, "Alpha", "Halberd", false, true, "w7", "w8", "", "", "--h--m", "--h--m", "old", "", ""}},
      {"duration words not numbers",
       "Kelvane,2,Quiver,Trace,1,1,w7,w8,w9,w10,soon,-5,w13,w14,r",
       {2, "Quiver", "Trace", true, true, "w7", "w8", "w14", "w10", "--h--m", "--h--m", "w9", "r", "w13"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kv::ethernet::TDeviceInfo record;
    // With eight words a type-12 record keeps this value, while a type-0 record has it replaced by
    // Rev. B. A ninth word wins over both.
    record.hardware_revision = "old";
    // No queries are passed, so even a type-0 record is filled from its text and the defaults
    // alone. A fifth word that is no number is skipped and both flags stay false: w6 then lands in
    // word7, w8 in the revision, 60 in the second duration as 00h01m, and 120 in word13. A type
    // that is no number becomes 255, and a negative duration counts as missing.
    kv::ethernet::parse_device_info(c.text, record, nullptr);
    expect_fields(fields_of(record), c.want);
  }
}

TEST(DeviceInfoParser, FieldsAreCutToTheirWidths) {
  kv::ethernet::TDeviceInfo record;
  // Longer than the 120 characters the name field holds. The cut happens per field, so the words
  // after it still land where they belong.
  const std::string long_word(200, 'n');
  kv::ethernet::parse_device_info("Kelvane,12," + long_word + ",x,1,0,w7,w8,w9,w10,1,1,w13,w14,a long rest",
                                  record, nullptr);
  EXPECT_EQ(record.device_name.size(), 120u);
  // The rest keeps five characters, the space included.
  EXPECT_EQ(record.rest_text, "a lon");
}

TEST(DeviceInfoParser, TextWithoutTheMakersNameChangesNothing) {
  kv::ethernet::TDeviceInfo record;
  // Values that neither text below could produce, so any write to the record would show.
  record.device_type = 7;
  record.device_name = "kept";
  kv::ethernet::parse_device_info("Other,12,Alpha,Halberd,1,0,w7,w8", record, nullptr);
  // An empty text has no first word to match and is treated like a foreign one.
  kv::ethernet::parse_device_info("", record, nullptr);
  EXPECT_EQ(record.device_type, 7);
  EXPECT_EQ(record.device_name, "kept");
}

TEST(DeviceInfoParser, TypeZeroAsksForWhatItsTextLacks) {
  const std::string text = "Kelvane,0,Alpha,Halberd,1,0,w7,w8";
  // The order is architecture, MAC address, first duration, second duration. The text stops after
  // its eighth word, so these four fields are the ones left to ask for.
  kv::ethernet::DeviceInfoQueries answering{
      [] { return std::optional<kv::ShortStr255>("ARM"); },
      [] { return std::optional<kv::ShortStr255>("02:00:00:00:00:01"); },
      [] { return std::optional<kv::ShortStr255>("01h00m"); },
      [] { return std::optional<kv::ShortStr255>("02h00m"); },
  };
  kv::ethernet::TDeviceInfo record;
  kv::ethernet::parse_device_info(text, record, &answering);
  EXPECT_EQ(record.architecture, "ARM");
  EXPECT_EQ(record.mac_address, "02:00:00:00:00:01");
  EXPECT_EQ(record.first_duration, "01h00m");
  EXPECT_EQ(record.second_duration, "02h00m");

  // An empty optional stands for a device that did not answer.
  auto none = [] { return std::optional<kv::ShortStr255>(); };
  kv::ethernet::DeviceInfoQueries silent{none, none, none, none};
  // The record still holds the answers from above, so this also shows that unanswered queries
  // overwrite old values with defaults and leave nothing stale.
  kv::ethernet::parse_device_info(text, record, &silent);
  EXPECT_EQ(record.architecture, "none");
  EXPECT_EQ(record.mac_address, "");
  EXPECT_EQ(record.first_duration, "--h--m");
  // The second duration has a default of its own, with a colon, unlike the one used when no
  // queries are passed.
  EXPECT_EQ(record.second_duration, "--h:--m");

  int asked = 0;
  // Captures the counter by reference, so the four copies stored below add to the same number.
  auto counting = [&asked] {
    ++asked;
    return std::optional<kv::ShortStr255>("x");
  };
  kv::ethernet::DeviceInfoQueries counted{counting, counting, counting, counting};
  // The text has the same gaps as the one above; only the type differs.
  kv::ethernet::parse_device_info("Kelvane,12,Alpha,Halberd,1,0,w7,w8", record, &counted);
  EXPECT_EQ(asked, 0) << "only a type-0 device is asked";
}

TEST(DurationText, FieldsByMagnitude) {
  struct Case {
    std::uint32_t seconds;
    const char* text;
  };
  // Below a day the text is hours and minutes, from one day it is days and hours, and only from
  // eight days weeks and days: exactly seven days is still 07d00h. Smaller parts are dropped, not
  // rounded, so 59 s gives 00h00m. The largest 32-bit value is 7101 weeks and 3 days plus a
  // remainder, so the week count may outgrow two digits.
  const Case cases[] = {
      {0, "00h00m"},         {59, "00h00m"},         {3600, "01h00m"},          {86399, "23h59m"},
      {86400, "01d00h"},     {90061, "01d01h"},      {604800, "07d00h"},        {604800 + 86399, "07d23h"},
      {8 * 86400, "01w01d"}, {14 * 86400, "02w00d"}, {4294967295u, "7101w03d"},
  };
  for (const Case& c : cases) EXPECT_EQ(kv::ethernet::duration_to_text(c.seconds), c.text) << c.seconds;
}

}  // namespace

// The keyword tables and the four-pass look-up.
#include <gtest/gtest.h>

#include <string>

#include "kv/command/command_parser.h"
#include "kv/command/keyword_tables.h"
#include "kv/testing/shared_sandbox.h"

namespace {

using namespace kv::command;

TEST(KeywordLookup, FindsTheTargetTableFirstAndTheFlagOnlyWhereARecordHasOne) {
  kv::testing::SharedSandbox sandbox;
  struct Case {
    const char* typed;
    std::int32_t number;
  };
  // "SW" is found but "_SW" is not, because a record without the flag matches only as typed.
  // "__lfr" and "_lfr" are found but "lfr" is not: at most one underscore may be left out. Aliases
  // such as "LOGFILE" and "lf" share one number.
  const Case cases[] = {
      {"go", 0},           {"_GO", 0},       {"_go", 0},         {"GO", 0},          {"/UNLOCKLMT", 560},
      {"UNLOCKLMT", -1},   {"SW", 561},      {"_SW", -1},        {"r", 200},         {"_R", 200},
      {"VER", 319},        {"version", 319}, {"LOGFILE", 1214},  {"lf", 1214},       {"__lfr", 1230},
      {"_lfr", 1230},      {"lfr", -1},      {"cw", 562},        {"RESETTYPE", 569}, {"_RESETTYPE", -1},
      {"r30h", 390},       {"R0L", 70},      {"r17", 87},        {"pci6", 516},      {"MM.W", 1233},
      {"showcode4", 1180}, {"Delay", 1250},  {"frobnicate", -1}, {"GO.", -1},        {"_", -1},
  };
  for (const Case& c : cases) {
    // The added " 1" makes the look-up cut the command word out of a whole line.
    look_up_command(std::string(c.typed) + " 1");
    EXPECT_EQ(current_command(), c.number) << c.typed;
  }
}

TEST(KeywordTables, RecordsKeepTheirOrderFlagsAndPaddedFields) {
  // Records count from 1 and names are padded with blanks to 16 characters. Index 0 and the index
  // after the last record give kNoSuchRecordNumber instead of reading outside the table, and the
  // name there is all blanks.
  EXPECT_EQ(get_target_command_name(1), "_G              ");
  EXPECT_EQ(get_target_command_number(1), 0);
  EXPECT_EQ(get_target_command_name(kTargetCommandCount), "RESETTYPE       ");
  EXPECT_EQ(get_ui_command_name(kUiCommandCount), "_SHOWPOPUP      ");
  EXPECT_EQ(get_ui_command_number(kUiCommandCount + 1), kNoSuchRecordNumber);
  EXPECT_EQ(get_ui_command_name(kUiCommandCount + 1), std::string(16, ' '));
  EXPECT_EQ(get_target_command_number(kTargetCommandCount + 1), kNoSuchRecordNumber);
  EXPECT_EQ(get_target_command_number(0), kNoSuchRecordNumber);

  // The register records interleave, and VER, VERSION and RESET_DELAY sit between SS and R0H.
  std::size_t r0 = 0;
  std::size_t ss = 0;
  for (std::size_t i = 1; i <= kTargetCommandCount; ++i) {
    // The blank after the name keeps "_R0L" and "_R0H" from matching. Since records count from 1,
    // an index of 0 afterwards means not found.
    if (get_target_command_name(i).starts_with("_R0 ")) r0 = i;
    if (get_target_command_name(i).starts_with("_SS ")) ss = i;
  }
  ASSERT_GT(r0, 0u);
  EXPECT_EQ(get_target_command_name(r0 + 1).substr(0, 5), "_R0L ");
  EXPECT_EQ(get_target_command_name(r0 + 2).substr(0, 4), "_R1 ");
  ASSERT_GT(ss, 0u);
  // From SS the order is VER, VERSION, RESET_DELAY, R0H, so RESET_DELAY is at ss + 3 and R0H at ss
  // + 4.
  EXPECT_EQ(get_target_command_number(ss + 1), 319);
  EXPECT_EQ(get_target_command_number(ss + 3), 320);
  EXPECT_EQ(get_target_command_name(ss + 4).substr(0, 5), "_R0H ");

  // All eleven records from 559 on carry no flag, so they match only as typed.
  int unflagged = 0;
  // The count guards the table's end: a new record numbered 559 or above changes it, and one with
  // a leading underscore fails the check inside the loop.
  for (const KeywordRecord& r : target_command_table()) {
    if (r.number < 559) continue;
    EXPECT_NE(r.keyword().front(), '_') << r.keyword();
    ++unflagged;
  }
  EXPECT_EQ(unflagged, 11);
}

}  // namespace

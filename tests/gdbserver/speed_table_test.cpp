// -speed=n as the divider settings of each probe family.
#include <gtest/gtest.h>

#include "kv/gdbserver/speed_table.h"

namespace kv::gdbserver {
namespace {

// The programmer divider is shared: the trace probe and the on-board interface are expected to
// hold the same value in every row. The speed is read as decimal or, after a dollar sign, as
// hexadecimal, so $3E8 gives the row of 1000. Text that is no number gives the dividers of 0.
TEST(SpeedTable, EachSpeedGivesTheDividersOfEveryFamily) {
  const struct {
    const char* text;
    std::int32_t normal, fast, programmer;
  } cases[] = {
      {"1000", 0, 24, 9}, {"1", 31, 31, 4096}, {"abc", 0, 4, 1},    {"0", 0, 4, 1},     {"", 0, 4, 1},
      {"5000", 0, 4, 1},  {"990", 0, 24, 9},   {"100", 9, 31, 99},  {"24500", 0, 0, 0}, {"24501", 0, 0, 0},
      {"9900", 0, 1, 0},  {"2", 31, 31, 4096}, {"3", 31, 31, 3332}, {"-5", 0, 0, 0},    {"$3E8", 0, 24, 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ClockSettings clocks;
    // No row expects a 7, so a divider written to this field by mistake would show at the last
    // check of the loop.
    clocks.on_board_jtag = 7;
    apply_speed(speed_khz_of(c.text), clocks);
    EXPECT_EQ(clocks.normal, c.normal);
    EXPECT_EQ(clocks.fast, c.fast);
    EXPECT_EQ(clocks.programmer, c.programmer);
    EXPECT_EQ(clocks.trace_probe, c.programmer);
    EXPECT_EQ(clocks.on_board_interface, c.programmer);
    EXPECT_EQ(clocks.on_board_jtag, 7);
  }
}

}  // namespace
}  // namespace kv::gdbserver

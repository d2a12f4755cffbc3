// The emulated Cortex-M4 device from its description file to the options
// form: the record another library reads by offset, the trim and sectors of
// its algorithm file, and an overlap reported on the form's second page.
#include <gtest/gtest.h>

#include <string>

#include "algorithm_lines.h"
#include "form_host.h"
#include "kv/session/device_database.h"
#include "kv/session/option_fields.h"
#include "kv/session/programming_options_form.h"
#include "kv/session/trim_settings.h"
#include "session_fixture.h"

namespace kv::session {
namespace {

using testing::address_range_line;
using testing::BodyWriter;
using testing::text_at;
using testing::value_at;

// The firmware's map (tests/firmware/link.ld): 256 KiB of flash at 0 in
// 1 KiB sectors, 64 KiB of RAM at 0x20000000.
const char kDescription[] =
    "[runControl]\n"
    "CORE_TYPE=cortex_M4\n"
    "[KV_M4]\n"
    "DUV=armduv\n"
    "PROG=flashprog\n"
    "MCUID=0C24\n"
    "NUMRAMRANGES=1\n"
    "RAM0BEGIN=20000000\n"
    "RAM0END=2000FFFF\n"
    "FLASHALG=kv_m4.alg\n"
    "FLASHALG_DESC=Internal flash\n"
    "NUMALTALGS=1\n"
    "FLASHALG1=kv_m4_safe.alg\n"
    "FLASHALG1_DESC=Safe mode\n";

// The form host takes its answers from a queue and keeps the request bodies, so a test can run the
// whole dialog in one call and inspect each page afterwards.
class DeviceToForm : public ::testing::Test, public testing::SessionFixture {
 protected:
  testing::FormHost host;
};

TEST_F(DeviceToForm, TheEmulatedCortexM4) {
  ASSERT_TRUE(host.ready());
  dir.write_file("kelvane/KV_M4.ddf", kDescription);
  const std::string range_line = address_range_line("00000000", "0003FFFF", "01", "FFFFFC00", "00000000");
  // The line must be longer than 41 characters, or its type and sector mask would not be read and
  // the sector checks below would have no mask to work with.
  ASSERT_EQ(range_line.size(), 49u);
  dir.write_file("kelvane/kv_m4.alg", "; the flash of the emulated core\n" +
                                          testing::zunfo_trim_line("0000002A") + "\n" +
                                          testing::trim_range_line("  655360", "40000000", "   32768") +
                                          " ; trimmed at 32768 Hz\n" + range_line + "\n");

  set_session_device_name("KV_M4");
  ASSERT_TRUE(Load_Supported_Devices(dir.path() + "/kelvane/", "KV_M4.ddf", false));
  const DeviceRecord* device = device_by_number(1);
  ASSERT_NE(device, nullptr);
  // Offsets are written as plain numbers on purpose: they are the layout another library relies
  // on, so a moved field must fail here. A 50-character text takes 51 bytes with its length byte,
  // which gives 8, 59 and 110 for the first three texts.
  EXPECT_EQ(value_at<std::int32_t>(device, 0), 1);
  EXPECT_EQ(text_at(device, 8), "KV_M4");
  EXPECT_EQ(text_at(device, 59), "eclipse_flashprog.so");
  EXPECT_EQ(text_at(device, 110), "kv_m4.alg");
  EXPECT_EQ(text_at(device, 365), "eclipse_armduv.so");
  EXPECT_EQ(text_at(device, 212), "eclipse_");
  EXPECT_EQ(value_at<std::uint16_t>(device, 467), 0x0C24);
  EXPECT_EQ(value_at<std::uint16_t>(device, 469), 1);
  EXPECT_EQ(value_at<std::uint32_t>(device, 471), 0x20000000u);
  // The starts and ends are two separate arrays of 16 four-byte entries, so the first end lies at
  // 471 + 64 = 535.
  EXPECT_EQ(value_at<std::uint32_t>(device, 535), 0x2000FFFFu);
  EXPECT_EQ(value_at<std::uint16_t>(device, 701), 1);
  EXPECT_EQ(text_at(device, 703), "kv_m4_safe.alg");
  EXPECT_EQ(text_at(device, 1723), "Internal flash");
  EXPECT_EQ(text_at(device, 1723 + 51), "Safe mode");
  EXPECT_EQ(text_at(device, 5747), dir.path() + "/kelvane/KV_M4.ddf");
  EXPECT_EQ(text_at(device, 6003), "KV_M4");

  std::array<vesk_preserve_range_type, 7> preserve{};
  vesk_data_struct state{};
  state.device = as_shared_device(const_cast<DeviceRecord*>(device));
  // The state only points to the test's array, which must therefore live until the dialog has
  // returned and its results are checked.
  state.preserve_ranges = preserve.data();
  ASSERT_EQ(text_at(state.device, 8), "KV_M4");

  // The setting must be stored before Read_Trim_Settings runs. The device has just one alternative
  // algorithm, so there is no algorithm 10 and the index becomes 0.
  sandbox.host.set_setting("KVDEBUG", "CURRENT_ALGORITHM_INDEX", "10");
  Read_Trim_Settings(state);
  EXPECT_EQ(algorithm_index(state), 0);
  Reset_Programming_Ranges(state);
  EXPECT_EQ(trim_possible(state), 1);
  // The range limits are divided by 1024, 655360 / 1024 = 640, while the reference keeps its value
  // from the file.
  EXPECT_EQ(get_trim(state, TrimField::range_low), 640);
  EXPECT_EQ(get_trim(state, TrimField::range_high), 40000000.0L / 1024);
  EXPECT_EQ(get_trim(state, TrimField::reference), 32768);
  // The file's trim value 0x2A is 42, and 42 * 32768 / 1024 = 1344.
  EXPECT_EQ(get_trim(state, TrimField::value), 1344);
  EXPECT_EQ(get_trim(state, TrimField::requested_frequency), 1344);
  EXPECT_TRUE(algorithm_settings().partition_capable);
  std::uint32_t address = 0x1234;
  EXPECT_TRUE(Snap_To_Sector(address, true));
  // The mask FFFFFC00 turns 0x1234 into the sector start 0x1000, and the sector's last address is
  // 0x1000 + 0x3FF = 0x13FF.
  EXPECT_EQ(address, 0x13FFu);
  // One past the last flash address 0x3FFFF, so no sector holds it.
  address = 0x40000;
  EXPECT_FALSE(Snap_To_Sector(address, false));

  // The answer is a plain sequence of values, so the order of these calls must match what the form
  // reads. It switches on two preserve ranges, 0x1000 to 0x1FFF and 0x1800 to 0x2FFF, which
  // overlap from 0x1800 to 0x1FFF.
  BodyWriter overlapping;
  overlapping.word(5).word(3).byte(2).flag(false).byte(0).text("").flag(false).flag(false).flag(false);
  overlapping.flag(true)
      .text("$1000")
      .text("$1FFF")
      .flag(true)
      .text("$1800")
      .text("$2FFF")
      .flag(false)
      .text("0")
      .text("0");
  overlapping.flag(false).text("0").text("0").text("1344").flag(false).flag(false).flag(false).text("0");
  // Both answers are queued before the dialog starts, because it returns only when the form is
  // finished. The first brings the overlap and makes the form appear again, the second cancels it.
  host.queue_answer(overlapping.bytes);
  host.queue_answer(BodyWriter().word(5).word(3).byte(3).bytes);
  EXPECT_EQ(Programming_Options_Dialog(state), kFormCancelled);

  const testing::FormRequest first = testing::decode_form(host.request_body(0));
  EXPECT_TRUE(first.complete);
  EXPECT_EQ(first.alternatives[0], "kv_m4_safe.alg");
  EXPECT_EQ(first.trim_texts, (std::vector<std::string>{"640.00", "39062.50", "1344.00", "1344.00"}));
  const testing::FormRequest second = testing::decode_form(host.request_body(1));
  EXPECT_EQ(second.page, kFormShowAgain);
  EXPECT_EQ(
      second.messages[8],
      "An overlap was detected between Preserve Memory Ranges 1 and 2. Both ranges have been combined in "
      "Memory Range 1, and Memory Range 2 has been disabled.");
  // The combined range runs from the lower start to the higher end of the two.
  EXPECT_EQ(second.preserve[0].start, "00001000");
  EXPECT_EQ(second.preserve[0].end, "00002FFF");
  EXPECT_FALSE(second.preserve[1].active);
  EXPECT_EQ(testing::decode_form(host.request_body(2)).page, kFormCancelled);
  // The merge made for the second page stays in the caller's array even though the dialog was then
  // cancelled.
  const std::uint32_t merged_end = preserve[0].end;
  const std::uint8_t second_enabled = preserve[1].enabled;
  EXPECT_EQ(merged_end, 0x2FFFu);
  EXPECT_EQ(second_enabled, 0);
}

}  // namespace
}  // namespace kv::session

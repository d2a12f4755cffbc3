// The register, breakpoint and special-feature exports in-process against the
// emulated M4: each row of special_features' own table, the rows that need a
// data pointer, and the register exports while the core runs.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "kv/arm/arm_dispatch.h"
#include "kv/command/breakpoints.h"
#include "kv/debugcore_api.h"
#include "kv/engine/memory_cache_flags.h"
#include "kv/transport/constdat.h"
#include "memory_fixture.h"
#include "scripted_host.h"

namespace enginetest {
namespace {

namespace cmd = kv::command;

// The bytes a host hands in: little-endian fields, packed.
std::vector<std::uint8_t> words(std::initializer_list<std::uint32_t> values) {
  // Shifting puts the low byte first whatever the machine's own order: 0x20004003 becomes 03 40 00
  // 20.
  std::vector<std::uint8_t> bytes;
  for (std::uint32_t v : values)
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  return bytes;
}
// Copies instead of casting, because the offset may not be aligned. The caller must leave four
// bytes from offset on; the result has the machine's byte order, which matches words() on a
// little-endian machine.
std::uint32_t word_at(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
  std::uint32_t v = 0;
  std::memcpy(&v, bytes.data() + offset, sizeof v);
  return v;
}

// Connects a new emulated target for each test, then drives it through the exported C functions.
// The tests compare the answers with the state that the command, engine and arm layers hold behind
// them.
class FeatureExportTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running against a target that is not connected.
  void SetUp() override { ASSERT_TRUE(t.init_interface()); }
  // The same buffer carries the argument in and the answer out, so it must already be as large as
  // the record the row reads or writes.
  std::uint8_t feature(std::uint32_t code, bool set, std::vector<std::uint8_t>& data) {
    return special_features(code, set ? 1 : 0, data.data());
  }
  std::uint32_t reg(std::uint32_t n) {
    std::uint32_t v = 0;
    EXPECT_EQ(get_register(n, &v), 1) << n;
    return v;
  }

  EngineTarget t;
};

TEST_F(FeatureExportTest, TheBreakpointSettingIsReadSetAndGuardedAgainstLargeValues) {
  // 7 is a filler that the read has to replace with 0.
  std::vector<std::uint8_t> data = words({7});
  EXPECT_EQ(feature(KV_FEATURE_BREAKPOINT_SETTING, false, data), 1);
  EXPECT_EQ(word_at(data, 0), 0u) << "Auto at start-up";
  data = words({2});
  EXPECT_EQ(feature(KV_FEATURE_BREAKPOINT_SETTING, true, data), 1);
  EXPECT_EQ(cmd::breakpoint_setting(), cmd::TBreakpoint_setting::SWBreaks_only);
  // 5 is out of range: the call still returns 1, but the buffer comes back holding 2, the setting
  // made just before, and that setting stays.
  data = words({5});
  EXPECT_EQ(feature(KV_FEATURE_BREAKPOINT_SETTING, true, data), 1);
  EXPECT_EQ(word_at(data, 0), 2u) << "a larger value is answered with the setting";
  EXPECT_EQ(cmd::breakpoint_setting(), cmd::TBreakpoint_setting::SWBreaks_only);
}

TEST_F(FeatureExportTest, ABreakpointTheHostCouldNotSetMakesTheNextResumeAskOnce) {
  // With software breakpoints only, the flash address 0x100 has no hardware comparator to fall
  // back on, so setting it must fail.
  cmd::set_breakpoint_setting(cmd::TBreakpoint_setting::SWBreaks_only);
  EXPECT_EQ(set_breakpoint(0x100), 0) << "flash takes no software breakpoint";
  // The refused breakpoint leaves no table entry; only the pending question remembers it.
  EXPECT_EQ(cmd::breakpoint_count(), 0);
  hostlink_test::ScriptedHost user(t.host());
  user.answer(hostlink_test::be16(128));  // No
  EXPECT_FALSE(cmd::confirm_incomplete_breakpoints());
  ASSERT_EQ(user.requests().size(), 1u);
  const std::string question = "Not all breakpoints could be written. Continue?";
  const hostlink_test::Bytes body = user.last_body();
  EXPECT_NE(std::string(body.begin(), body.end()).find(question), std::string::npos);
  // The first call used up the pending question, even though the answer was No. This one returns
  // true without a new request, so the count stays at 1.
  EXPECT_TRUE(cmd::confirm_incomplete_breakpoints());
  EXPECT_EQ(user.requests().size(), 1u) << "asked once";
  // The scripted user leaves with this test.
  t.host().set_javalink_connected(false);
  t.host().set_javalink_responder({});
}

TEST_F(FeatureExportTest, WatchpointRowsAddRemoveAndTellHits) {
  // The record is nine bytes: first address, last address, then one byte for the access type.
  std::vector<std::uint8_t> watch = words({0x20004000, 0x20004003});
  watch.push_back(3);
  EXPECT_EQ(feature(KV_FEATURE_ADD_WATCHPOINT, false, watch), 0) << "only a set adds";
  EXPECT_EQ(feature(KV_FEATURE_ADD_WATCHPOINT, true, watch), 1);
  ASSERT_EQ(cmd::watchpoint_count(), 1u);
  // Watchpoints are numbered from 1, so this is the first and only entry.
  EXPECT_EQ(cmd::watchpoint_at(1).access_type, 3);
  // An address inside the range 0x20004000 to 0x20004003, not its start: removal finds the
  // watchpoint that covers it.
  std::vector<std::uint8_t> address = words({0x20004002});
  // The core has not run since the watchpoint was added, so there is no hit to tell.
  EXPECT_EQ(feature(KV_FEATURE_WATCHPOINT_HIT, false, address), 0);
  EXPECT_EQ(feature(KV_FEATURE_REMOVE_WATCHPOINTS, false, address), 0);
  EXPECT_EQ(feature(KV_FEATURE_REMOVE_WATCHPOINTS, true, address), 1);
  EXPECT_EQ(cmd::watchpoint_count(), 0u);
}

TEST_F(FeatureExportTest, RowsThatNeedDataRefuseAMissingPointer) {
  // These rows refuse null both when setting and when reading. The codes in the second loop act
  // without data, so a set with null succeeds.
  for (std::uint32_t code :
       {0x40000050u, 0x40000055u, 0x40000056u, 0x40000057u, 0x40000058u, 0x4000005Bu, 0x4000005Cu,
        0x4000005Du, 0x40000100u, 0x59000004u, 0x77000001u, 0x77000002u, 0x77000003u}) {
    EXPECT_EQ(special_features(code, 1, nullptr), 0) << std::hex << code;
    EXPECT_EQ(special_features(code, 0, nullptr), 0) << std::hex << code;
  }
  for (std::uint32_t code : {0x40000059u, 0x4000005Au, 0x77000100u, 0x77000101u, 0x77000102u})
    EXPECT_EQ(special_features(code, 1, nullptr), 1) << std::hex << code;
}

TEST_F(FeatureExportTest, ValueRowsReachTheirSettings) {
  std::vector<std::uint8_t> value = words({0});
  EXPECT_EQ(feature(0x4000005B, true, value), 1);
  // This row can be set but not read.
  EXPECT_EQ(feature(0x4000005B, false, value), 0);
  std::vector<std::uint8_t> delay = words({500});
  EXPECT_EQ(feature(0x4000005C, true, delay), 1);
  EXPECT_EQ(kv::transport::connection_settings().reset_delay, 500);
  // 0xEE is neither answer, so a 0 or 1 afterwards shows that the row wrote the byte. Each read
  // below overwrites the same byte.
  std::vector<std::uint8_t> flag = {0xEE};
  EXPECT_EQ(feature(0x59000004, false, flag), 1);
  EXPECT_EQ(flag[0], 0) << "a Cortex-M4 is no ARMv8 core";
  EXPECT_EQ(feature(0x77000001, false, flag), 1);
  EXPECT_EQ(flag[0], 1) << "the probe is not driven through the probe-firmware library";
  EXPECT_EQ(feature(0x77000002, false, flag), 1);
  EXPECT_EQ(flag[0], 0);
  std::vector<std::uint8_t> comparators = words({0});
  EXPECT_EQ(feature(KV_FEATURE_COMPARATOR_COUNT, false, comparators), 1);
  EXPECT_EQ(word_at(comparators, 0), 6u);
  // The count can be read but not set.
  EXPECT_EQ(feature(KV_FEATURE_COMPARATOR_COUNT, true, comparators), 0);
}

TEST_F(FeatureExportTest, CacheRowsDropLinesAndSwitchTheCache) {
  std::vector<std::uint8_t> flag = {0xEE};
  EXPECT_EQ(feature(KV_FEATURE_CACHE_ENABLED, false, flag), 1);
  EXPECT_EQ(flag[0], 1);
  // The byte is both the last answer and the next argument; clearing it turns the cache off.
  flag[0] = 0;
  EXPECT_EQ(feature(KV_FEATURE_CACHE_ENABLED, true, flag), 1);
  EXPECT_FALSE(kv::engine::cache_enabled_flag());
  // Marks the lines valid first, so that the check after the call shows that the row dropped them.
  kv::engine::set_cache_lines_valid(true);
  EXPECT_EQ(special_features(0x77000100, 1, nullptr), 1);
  EXPECT_FALSE(kv::engine::cache_lines_valid());
}

TEST_F(FeatureExportTest, FloatRegisterPairsReadAndWriteTwoSingleRegisters) {
  // The record holds the pair number, then the two register values at offsets 4 and 8.
  std::vector<std::uint8_t> pair = words({0, 0, 0});
  EXPECT_EQ(feature(KV_FEATURE_FLOAT_REGISTER_PAIR, false, pair), 1);
  // Pair n covers registers 64 + 2n and 65 + 2n: pair 0 is 64 and 65, and pair 3 below is 70 and
  // 71.
  EXPECT_EQ(word_at(pair, 4), reg(64));
  EXPECT_EQ(word_at(pair, 8), reg(65));
  // The bit patterns of 1.0 and 2.0; two different values would show a swapped pair.
  pair = words({3, 0x3F800000, 0x40000000});
  EXPECT_EQ(feature(KV_FEATURE_FLOAT_REGISTER_PAIR, true, pair), 1);
  EXPECT_EQ(reg(70), 0x3F800000u);
  EXPECT_EQ(reg(71), 0x40000000u);
  // Pairs run from 0 to 15, so 16 is the first one refused.
  pair = words({16, 0, 0});
  EXPECT_EQ(feature(KV_FEATURE_FLOAT_REGISTER_PAIR, false, pair), 0);
}

TEST_F(FeatureExportTest, CoreSelectionKeepsTheCoreForSeventeenAndRefusesMore) {
  std::vector<std::uint8_t> core = words({0});
  EXPECT_EQ(feature(KV_FEATURE_CURRENT_CORE, false, core), 1);
  EXPECT_EQ(word_at(core, 0), 1u);
  // 17 is accepted like a plain core number, while 18 below is the first value refused.
  for (std::uint32_t value : {1u, 17u}) {
    core = words({value});
    EXPECT_EQ(feature(KV_FEATURE_CURRENT_CORE, true, core), 1) << value;
  }
  core = words({18});
  EXPECT_EQ(feature(KV_FEATURE_CURRENT_CORE, true, core), 0);
}

TEST_F(FeatureExportTest, RegisterExportsAreRefusedWhileTheCoreRuns) {
  kv::arm::arm_resume();
  // All ones beforehand, so the 0 afterwards shows that a refused read clears the caller's value
  // and does not leave it as it was.
  std::uint32_t value = 0xFFFFFFFF;
  EXPECT_EQ(get_register(0, &value), 0);
  EXPECT_EQ(value, 0u);
  value = 0xFFFFFFFF;
  EXPECT_EQ(get_mcu_register(0, 1, &value), 0);
  EXPECT_EQ(value, 0u);
  EXPECT_EQ(set_register(0, 1), 0);
  EXPECT_EQ(set_mcu_register(0, 0, 1), 0);
  // The register number comes first; the two words after it must be cleared by the refusal as
  // well.
  std::vector<std::uint8_t> register64 = words({0, 0xAAAAAAAA, 0xBBBBBBBB});
  EXPECT_EQ(feature(0x59000000, false, register64), 0);
  EXPECT_EQ(word_at(register64, 4), 0u);
  EXPECT_EQ(word_at(register64, 8), 0u);
  // The same read works again once the core is halted, so the refusals came from the running state
  // and not from the register number.
  ASSERT_TRUE(kv::arm::arm_halt());
  EXPECT_EQ(get_register(0, &value), 1);
}

TEST_F(FeatureExportTest, SetRegisterOfThePcMovesTheEnginesCopy) {
  EXPECT_EQ(set_register(15, 0x1234), 1);
  // Reads the engine's own copy, which must follow the write; reg(15) then checks the value
  // through the export.
  EXPECT_EQ(kv::arm::current_pc(), 0x1234u);
  EXPECT_EQ(reg(15), 0x1234u);
}

// Codes outside the library's own table go to the probe layer's feature
// handler with their argument record: device descriptions and cores by name,
// the probe loop-back test. The table's probe rows pass their data as it is.
TEST_F(FeatureExportTest, CodesOutsideTheTableReachTheProbeLayer) {
  // The folders below supportFiles_ARM and the file name without its extension make up the device
  // name, joined by underscores: Kv/Fam/Dual.DDF is listed as Kv_Fam_Dual.
  const std::filesystem::path folder = t.support_folder() + "supportFiles_ARM/Kv/Fam";
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "Dual.DDF") << "[runControl]\nnumcores=2\ncore1Name=CORE1\ncore2Name=DSP\n";
  std::ofstream(folder / "Single.DDF") << "[runControl]\n";
  char text[256];
  // The filter ignores case: "dual" finds Dual and leaves Single out.
  char filter[] = "dual";
  // With 0 as the first value the name comes back whole, 11 characters here; the next list passes
  // 6 and gets "Kv_Fam".
  kv_probe_feature_arguments list{0, 0, 0, text, filter};
  ASSERT_EQ(special_features(KV_FEATURE_LIST_DEVICE_DESCRIPTIONS, 1, &list), 1);
  EXPECT_STREQ(text, "Kv_Fam_Dual");
  list = {6, 0, 0, text, nullptr};
  ASSERT_EQ(special_features(KV_FEATURE_LIST_DEVICE_DESCRIPTIONS, 1, &list), 1);
  EXPECT_STREQ(text, "Kv_Fam") << "cut to value 1";
  char name[] = "Kv_Fam_Dual";
  kv_probe_feature_arguments load{0, 0, 0, name, nullptr};
  // Has to come before the core names are listed, since CORE1 and DSP come from the description
  // loaded here.
  ASSERT_EQ(special_features(KV_FEATURE_LOAD_DEVICE_DESCRIPTION, 1, &load), 1);
  list = {0, 0, 0, text, nullptr};
  ASSERT_EQ(special_features(KV_FEATURE_LIST_CORE_NAMES, 1, &list), 1);
  EXPECT_STREQ(text, "CORE1,DSP");
  char lower[] = "core1";
  kv_probe_feature_arguments select{0, 0, 0, lower, nullptr};
  EXPECT_EQ(special_features(KV_FEATURE_CORE_BY_NAME, 1, &select), 0) << "core names are compared with case";

  std::uint32_t bytes_per_second = 0;
  std::uint32_t blocks_per_second = 0;
  // Here the two pointers are outputs: the test writes its rates through them.
  kv_probe_feature_arguments rates{0, 0, 0, &bytes_per_second, &blocks_per_second};
  EXPECT_EQ(special_features(KV_FEATURE_LOOPBACK_TEST, 0, &rates), 1);
  EXPECT_GT(bytes_per_second, 0u);
  EXPECT_GT(blocks_per_second, 0u);
  EXPECT_EQ(special_features(0x42000000, 1, nullptr), 0) << "below the probe layer's codes";
  std::vector<std::uint8_t> register64 = words({0, 0xAAAAAAAA, 0xBBBBBBBB});
  EXPECT_EQ(feature(0x59000000, false, register64), 0) << "a Cortex-M core has no 64-bit registers";
  std::vector<std::uint8_t> none;
  EXPECT_EQ(feature(0x40000202, true, none), 0) << "the probe is no trace probe";
}

}  // namespace
}  // namespace enginetest

/*
 * Feeds device description texts and files to the parser and checks the records it fills. Texts go
 * through parse(), which supplies the section header; files go through parse_device_description()
 * or, for names given by a host, load_device_description(), which checks the name first. The
 * parser writes into shared records, the device settings and one settings record for each core,
 * and a key that is missing or refused can leave a field as it was. Tables of cases therefore
 * reset these records, or set a known value, before they parse.
 */
#include "kv/arm/ddf_parser.h"

#include <functional>
#include <string>

#include "arm_fixture.h"
#include "kv/arm/arm_core_model.h"
#include "kv/current_core.h"
#include "kv/host_services.h"
#include "kv/testing/temp_dir.h"

using namespace kv::arm;

namespace kv::testing {
namespace {

// Supplies the section header, so that the cases can list bare keys.
class DdfParserTest : public ArmTest {
 protected:
  static void parse(const std::string& keys) { parse_device_description_text("[runControl]\n" + keys); }
};

// Each kind of key has its own reading rules: hex text, integer, boolean, enumeration or name. The
// cases pair a text with a check that runs after the parse.
TEST_F(DdfParserTest, KeysFillTheDeviceAndCoreRecordsByTheirKind) {
  struct Case {
    const char* name;
    const char* keys;
    std::function<void()> check;
  };
  // A reference to the shared record, not a copy, so the checks below see what the latest parse
  // has written.
  const armDeviceSettingsType& d = arm_device_settings();
  const Case cases[] = {
      {"hex text has no prefix, integer takes $",
       "core1RAMLoadAddress=20000000\ncore1apsel=$10\ncore1jtag_psel=10",
       [&] {
         // The same digits mean different values by kind of key: hex text is hexadecimal without a
         // prefix, while an integer is decimal unless it starts with $. So $10 gives 16 and plain
         // 10 gives 10.
         EXPECT_EQ(core_settings(1).ram_load_address, 0x20000000u);
         EXPECT_EQ(core_settings(1).apsel, 16);
         EXPECT_EQ(core_settings(1).jtag_psel, 10);
       }},
      {"hex text that is not hex gives 0", "core1RAMLoadAddress=0x20\nbootBaseAddress=G1",
       [&] {
         // The 0x prefix is not accepted in hex text; 0x20 gives 0 and not 0x20, just as G1 does.
         EXPECT_EQ(core_settings(1).ram_load_address, 0u);
         EXPECT_EQ(d.boot_base_address, 0u);
       }},
      {"integer that is not a number gives the key's default", "cypressflashmacrozerosize=abc\nnumcores=two",
       [&] {
         // Text that is no number falls back to the default without an error line, unlike a count
         // that is a number but out of range.
         EXPECT_EQ(d.cypress_flash_macro_zero_size, 1u);
         EXPECT_EQ(d.numcores, 1);
         EXPECT_EQ(output_lines_with("Error - device description"), 0);
       }},
      {"hardresetdisabled alone", "hardresetdisabled=1",
       [&] { EXPECT_EQ(d.hard_reset, hard_reset_unsupported); }},
      {"hardReset overrides hardresetdisabled", "hardresetdisabled=1\nhardReset=2",
       [&] { EXPECT_EQ(d.hard_reset, hard_reset_toggle_before_debug_entry); }},
      {"hardReset out of range keeps hardresetdisabled", "hardresetdisabled=1\nhardReset=3",
       [&] { EXPECT_EQ(d.hard_reset, hard_reset_unsupported); }},
      {"bool is TRUE only on a leading 1", "mdmExists=TRUE\nusesDaisyChain=1x\ncypresspoweronreset=0",
       [&] {
         // Only the first character counts: TRUE starts with T and gives false, 1x starts with 1
         // and gives true.
         EXPECT_FALSE(d.mdm_exists);
         EXPECT_TRUE(d.uses_daisy_chain);
         EXPECT_FALSE(d.cypress_power_on_reset);
       }},
      {"byte fields keep the low byte", "mdmApsel=$1FF\ncore1vu_value=258",
       [&] {
         // $1FF is 511, of which the low byte 0xFF is kept; 258 is 0x102 and leaves 2. Byte fields
         // are cut down, not refused.
         EXPECT_EQ(d.mdm_apsel, 0xFF);
         EXPECT_EQ(core_settings(1).vu_value, 2);
       }},
      {"flash register base gives SYSREQ and SYSARG", "cypress4flashregbase=40100000",
       [&] {
         // Both addresses are derived from the one key, at base + 4 and base + 8.
         EXPECT_EQ(d.cypress4_sysreq_address, 0x40100004u);
         EXPECT_EQ(d.cypress4_sysarg_address, 0x40100008u);
       }},
      {"two cores by name and type",
       "numcores=2\ncore1Type=cortex_M4\ncore2Type=CorVu2\ncore2Name=VU\ncore2apsel=2",
       [&] {
         EXPECT_EQ(d.numcores, 2);
         EXPECT_EQ(get_core_count(), 2);
         // Core 1 has a type but no name in the text, so its name is the default.
         EXPECT_EQ(core_settings(1).core_name.view(), "Unknown");
         EXPECT_EQ(core_settings(2).core_type, corvu2);
         EXPECT_EQ(core_settings(2).core_name.view(), "VU");
         EXPECT_EQ(core_settings(2).apsel, 2);
       }},
      {"range count without entries leaves 0..0",
       "core1numInvAddrRange=2\ncore1InvalidAddrRange1Begin=E0000000\n"
       "core1InvalidAddrRange1End=FFFFFFFF",
       [&] {
         // Ranges are indexed from 1, like the numbers in the keys. The bounds are stored as
         // signed 32-bit values, so FFFFFFFF reads back as -1 and code comparing addresses must
         // convert to unsigned first.
         const core_settings_type& c = core_settings(1);
         EXPECT_EQ(c.num_invalid_ranges, 2);
         EXPECT_EQ(c.invalid_ranges[1].begin, static_cast<std::int32_t>(0xE0000000u));
         EXPECT_EQ(c.invalid_ranges[1].end, -1);
         EXPECT_EQ(c.invalid_ranges[2].begin, 0);
         EXPECT_EQ(c.invalid_ranges[2].end, 0);
       }},
      {"reset type 1 reads its parameters", "core1resetType=1\ncore1resetParam1=E000EDFC\ncore1resetParam2=1",
       [&] {
         EXPECT_EQ(core_settings(1).core_reset, core_reset_mode_entry);
         // Unlike the ranges, the parameters are indexed from 0: resetParam1 is stored in
         // reset_params[0].
         EXPECT_EQ(core_settings(1).reset_params[0], 0xE000EDFCu);
         EXPECT_EQ(core_settings(1).reset_params[1], 1u);
       }},
      {"init writes, size as integer",
       "numInitWrites=2\ninitWriteAddress1=40048100\ninitWriteValue1=FF\n"
       "initWriteSize1=$4\ninitWriteAddress2=4\ninitWriteSize2=3",
       [&] {
         EXPECT_EQ(d.num_init_writes, 2);
         // Indexed from 1 again. Address and value are hex text, so FF is 255, while the size is
         // an integer and takes the $ prefix. A value missing from the text becomes 0, and the
         // size 3 is stored as given.
         EXPECT_EQ(d.init_writes[1].address, 0x40048100u);
         EXPECT_EQ(d.init_writes[1].value, 0xFFu);
         EXPECT_EQ(d.init_writes[1].size, 4u);
         EXPECT_EQ(d.init_writes[2].address, 4u);
         EXPECT_EQ(d.init_writes[2].value, 0u);
         EXPECT_EQ(d.init_writes[2].size, 3u);
       }},
      {"flash protection 1", "flashmemoryprotection=1",
       [&] {
         // One key sets two fields, which have to agree: the kind of protection, and the flag that
         // says there is none.
         EXPECT_EQ(d.memory_protection, memory_protection_Norvid_FAC);
         EXPECT_FALSE(d.no_memory_protection);
       }},
      {"keys in any case", "[RUNCONTROL]\nNUMCORES=2\nCORE2TYPE=cortex_a53",
       [&] {
         // parse() has already put [runControl] in front, so this text has the section twice, in
         // two spellings. The keys under the second are still found.
         EXPECT_EQ(d.numcores, 2);
         EXPECT_EQ(core_settings(2).core_type, cortex_A53);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Values from the case before would otherwise remain where the new text has no key. The cores
    // have records of their own and are reset separately.
    arm_set_default_device_settings();
    core_settings(1) = core_settings_type{};
    core_settings(2) = core_settings_type{};
    parse(c.keys);
    c.check();
  }
}

// A value outside an enumeration is ignored and the field keeps what it had; it does not fall back
// to a default. For softReset the last valid value is 3, so 4 and -2 must both leave 3 in place.
TEST_F(DdfParserTest, EnumerationValuesOutOfRangeKeepThePreviousField) {
  struct Case {
    const char* key;
    std::int32_t last_valid;
    std::function<std::int32_t()> field;
  };
  armDeviceSettingsType& d = arm_device_settings();
  const Case cases[] = {
      {"multicorevectorcatch", 1, [&] { return d.multicore_vector_catch; }},
      {"lowPower", 2, [&] { return d.low_power_support; }},
      {"unsecureSupport", 7, [&] { return d.unsecure_support; }},
      {"softReset", 3, [&] { return d.soft_reset; }},
      {"initSupport", 8, [&] { return d.init_support; }},
      {"flashmemoryprotection", 1, [&] { return d.memory_protection; }},
      {"core1resetType", 1, [&] { return core_settings(1).core_reset; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    parse(std::string(c.key) + "=" + std::to_string(c.last_valid));
    ASSERT_EQ(c.field(), c.last_valid);
    // Set after the valid parse, because reset type 1 makes the parser read the parameters and
    // could overwrite the marker.
    core_settings(1).reset_params[0] = 0x55;
    for (std::int32_t wrong : {c.last_valid + 1, -2}) {
      parse(std::string(c.key) + "=" + std::to_string(wrong) + "\ncore1resetParam1=1234");
      EXPECT_EQ(c.field(), c.last_valid);
    }
    // The parameter must survive although core_reset still holds 1 from the valid parse: it is
    // read only when the text itself gives a valid reset type, not because of the value kept in
    // the field.
    EXPECT_EQ(core_settings(1).reset_params[0], 0x55u);
  }
}

// These numbers size or index fixed arrays, so a value out of range is not cut down or ignored but
// reported, and the parse stops there. The cases take the last accepted value and the first
// refused one. 255 for CORVU_NUM_CU fits a byte and is refused all the same, because the limit is
// 200.
TEST_F(DdfParserTest, CountsBeyondTheRecordArraysAreRefusedAndEndTheParse) {
  struct Case {
    const char* keys;
    const char* error;
    bool accepted;
  };
  const Case cases[] = {
      {"numcores=11", "numcores = 11 is outside 1..10", false},
      {"numcores=0", "numcores = 0 is outside 1..10", false},
      {"numcores=10", "", true},
      {"core1numInvAddrRange=26", "core1numInvAddrRange = 26 is outside 0..25", false},
      {"core1numInvAddrRange=-1", "core1numInvAddrRange = -1 is outside 0..25", false},
      {"core1numInvAddrRange=25", "", true},
      {"numInitWrites=26", "numInitWrites = 26 is outside 0..25", false},
      {"numInitWrites=25", "", true},
      {"core1CORVU_NUM_CU=201", "core1CORVU_NUM_CU = 201 is outside 0..200", false},
      {"core1CORVU_NUM_CU=255", "core1CORVU_NUM_CU = 255 is outside 0..200", false},
      {"core1CORVU_NUM_CU=200", "", true},
      {"core1CORVU_CU_LO=256", "core1CORVU_CU_LO = 256 is outside 0..255", false},
      {"core1CORVU_CU_LO=255", "", true},
      {"core1APU_CORE_NUM=32", "core1APU_CORE_NUM = 32 is outside 0..31", false},
      {"core1APU_CORE_NUM=31", "", true},
  };
  const armDeviceSettingsType& d = arm_device_settings();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    arm_set_default_device_settings();
    core_settings(1) = core_settings_type{};
    // The output is not emptied between cases, so an accepted case is compared with the number of
    // error lines before it. The message of a refused case names its key and value and can be
    // expected exactly once.
    const int errors_before = output_lines_with("Error - device description");
    // The count stands between two harmless keys: the first shows that parsing had begun, the
    // second whether it went on.
    parse(std::string("hardresetdisabled=1\n") + c.keys + "\nusesDaisyChain=1");
    EXPECT_EQ(d.hard_reset, hard_reset_unsupported);  // read before the count
    EXPECT_EQ(d.uses_daisy_chain, c.accepted);        // read after it
    if (c.accepted) {
      EXPECT_EQ(output_lines_with("Error - device description"), errors_before);
    } else {
      EXPECT_EQ(output_lines_with(c.error), 1);
      // A refused count must leave its field at the default, so that later loops over cores,
      // ranges or writes stay inside the arrays.
      EXPECT_EQ(d.numcores, 1);
      EXPECT_EQ(core_settings(1).num_invalid_ranges, 0);
      EXPECT_EQ(d.num_init_writes, 0);
      EXPECT_EQ(core_settings(1).corvu_num_cu, 0);
      EXPECT_EQ(core_settings(1).corvu_cu_lo, 0);
      EXPECT_EQ(core_settings(1).apu_core_num, 0);
    }
  }
}

// Only an extension at the very end of the path is replaced, whatever its case. A folder named
// x.ddf stays as it is, and a path that does not end in the extension gives an empty string,
// meaning no macro.
TEST_F(DdfParserTest, CompanionMacroIsTheFileWithItsExtensionReplaced) {
  struct Case {
    const char* ddf;
    const char* mac;
  };
  const Case cases[] = {
      {"/s/dev.ddf", "/s/dev.mac"}, {"/s/DEV.DDF", "/s/DEV.mac"}, {"/s/x.ddf/dev.ddf", "/s/x.ddf/dev.mac"},
      {"/s/x.ddf/dev", ""},         {"/s/dev.ddf.bak", ""},       {"dev.Ddf", "dev.mac"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ddf);
    EXPECT_EQ(ddf_companion_macro_path(c.ddf), c.mac);
  }

  TempDir dir;
  const std::string with_mac = dir.write_file("x.ddf/dev.ddf", "[runControl]\nnumcores=2\n");
  dir.write_file("x.ddf/dev.mac", "reset\n");
  // A decoy: cutting the path at the first .ddf instead of the last would lead to x.mac.
  dir.write_file("x.mac", "not this one\n");
  parse_device_description(with_mac);
  EXPECT_EQ(arm_device_settings().numcores, 2);
  EXPECT_EQ(device_macro_state().reset_script_run_mode, 1);
  EXPECT_TRUE(device_macro_state().device_macro_present);
  EXPECT_EQ(device_macro_state().reset_script, dir.file("x.ddf/dev.mac"));

  // Parsed after a file that had a macro, so the checks also show that the earlier macro path and
  // its flag are cleared.
  const std::string without_mac = dir.write_file("other.ddf", "[runControl]\n");
  dir.make_dir("other.mac");  // a folder is no macro
  parse_device_description(without_mac);
  EXPECT_FALSE(device_macro_state().device_macro_present);
  EXPECT_EQ(device_macro_state().reset_script, "");
}

// Only the file name is compared, not the folder, and only with the file parsed last. That is why
// a.ddf from another folder changes nothing, while going back to a.ddf after b.ddf counts as a
// change.
TEST_F(DdfParserTest, DiscoveryIsPendingOnlyWhenTheFileNameChanges) {
  TempDir dir;
  const std::string a = dir.write_file("a.ddf", "[runControl]\n");
  const std::string a_elsewhere = dir.write_file("sub/a.ddf", "[runControl]\n");
  const std::string b = dir.write_file("b.ddf", "[runControl]\n");
  const struct {
    const std::string& path;
    bool pending;
  } steps[] = {{a, true}, {a, false}, {a_elsewhere, false}, {b, true}, {a, true}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.path);
    // Lowered before each step, so that a raised flag can only come from the parse that follows.
    set_component_discovery_pending(false);
    parse_device_description(step.path);
    EXPECT_EQ(component_discovery_pending(), step.pending);
  }
}

// A name from the host must be a plain file name inside the support folder. One with a folder
// part, an absolute path, two dots or nothing at all is refused with one error line and a false
// result, before any setting changes.
TEST_F(DdfParserTest, HostNamesLoadOnlyPlainFilesOfTheSupportFolder) {
  TempDir dir;
  dir.write_file("support/dev.ddf", "[runControl]\nnumcores=3\n");
  // Really exists beside the support folder and asks for 4 cores, so following ../outside.ddf
  // would show up in numcores.
  dir.write_file("outside.ddf", "[runControl]\nnumcores=4\n");
  const std::string support = dir.file("support");
  for (const char* name : {"../outside.ddf", "sub/dev.ddf", "/etc/hosts", "..", ""}) {
    SCOPED_TRACE(name);
    const int refusals_before = output_lines_with("Error - device description name refused");
    EXPECT_FALSE(load_device_description(support, name));
    EXPECT_EQ(output_lines_with("Error - device description name refused"), refusals_before + 1);
    EXPECT_EQ(arm_device_settings().numcores, 1);
  }

  EXPECT_TRUE(load_device_description(support, "dev.ddf"));
  EXPECT_EQ(arm_device_settings().numcores, 3);

  // A missing file gives every default: one cortex_M4 core named "Unknown".
  core_settings(1).core_name = "M4";
  // Name and type are moved away from their defaults first, so the checks show that loading really
  // writes the defaults.
  core_settings(1).core_type = cortex_A;
  // A missing file is not a refusal: the name is acceptable, so the call returns true and the 3
  // cores of the previous description are replaced by the default of 1.
  EXPECT_TRUE(load_device_description(support, "missing.ddf"));
  EXPECT_EQ(arm_device_settings().numcores, 1);
  EXPECT_EQ(core_settings(1).core_type, cortex_M4);
  EXPECT_EQ(core_settings(1).core_name.view(), "Unknown");
  EXPECT_EQ(core_settings(1).num_invalid_ranges, 0);
  EXPECT_EQ(arm_device_settings().num_init_writes, 0);
}

}  // namespace
}  // namespace kv::testing

// The library's own exports: versions, the link state, the debug file, the
// host link's identifier, the power options and the special features.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "cable_fixture.h"
#include "kv/host_settings.h"
#include "kv/shared_probe_registry.h"
#include "kv/testing/capture_log.h"
#include "kv/trace_log.h"
#include "kv/unitwin/cable_link.h"
#include "kv/unitwin/cable_options.h"
#include "probeport.h"

namespace unitwintest {
namespace {

using namespace kv::unitwin;

// The contacted revision is reported as one number, the first part times 100 plus the second, so
// {4, 17} reads as 417. Before any contact both getters answer 0.
TEST_F(CableTest, TheVersionsGiveTheLibrarysNumberAndTheContactedProbesRevision) {
  EXPECT_EQ(get_dll_version(), 683);
  // Starting rfind at position 0 lets it match only at the beginning, which makes this a prefix
  // test. Whatever follows the opening parenthesis stays unchecked.
  EXPECT_EQ(std::string(version()).rfind("Zunfo BDM Interface Libraries Version 6.83.00.00 (", 0), 0u);
  EXPECT_EQ(get_cable_version(), 0);
  EXPECT_EQ(read_cable_version(), 0);
  set_interface_revision({4, 17});
  EXPECT_EQ(get_cable_version(), 417);
  EXPECT_EQ(read_cable_version(), 417);
}

TEST_F(RevBCableTest, TheCableErrorShowsAFailedLinkAndTheMarkOfOldCablesChangesNothing) {
  EXPECT_EQ(check_cable_error(), 0);
  // Called between two equal checks to show that it leaves the link state alone.
  check_revB_cable_or_later();
  EXPECT_EQ(check_cable_error(), 0);
  EXPECT_EQ(HS_ERROR(), kHandshakeFull);
  // Clearing the handshake is enough to turn check_cable_error from 0 to 1; no transfer has to
  // fail first.
  set_HS_ERROR(0);
  EXPECT_EQ(check_cable_error(), 1);
  // Only the low 16 bits of the last received value are expected here, hence the cast.
  EXPECT_EQ(data_from_cpu_value(), static_cast<std::uint16_t>(last_received_value()));
}

TEST_F(CableTest, TheDebugFileOpensAndClosesWithItsLines) {
  const std::string path = support.path() + "/probeport.log";
  open_debug_file(path.c_str());
  ASSERT_TRUE(kv::debug_log_file_open());
  // Logged while the file is open, so it must come directly before the closing text searched for
  // below.
  kv::debug_log("between");
  close_debug_file();
  EXPECT_FALSE(kv::debug_log_file_open());
  // The file holds scrambled text, so it is decoded before the search. The search accepts anything
  // written ahead of "between".
  const std::string clear = kv::unscramble_log(kv::testing::read_file(path));
  EXPECT_NE(clear.find("between\r\n\r\nClosing File.\r\n\r\n"), std::string::npos) << clear;
}

TEST_F(CableTest, ADebugFilePathTooLongToKeepIsRefusedNotCut) {
  // Had the path been shortened to fit, a file of another name would have been opened. The single
  // check at the end covers both this path and the null one.
  const std::string path = support.path() + "/" + std::string(300, 'a');
  open_debug_file(path.c_str());
  open_debug_file(nullptr);
  EXPECT_FALSE(kv::debug_log_file_open());
}

TEST_F(CableTest, TheHostLinksIdentifierIsStoredOnlyAsPrintableTextOfTheFieldsSize) {
  // Success returns the offset of the identifier field, and a refusal returns 0.
  EXPECT_EQ(put_corba_identifier("IOR:0123ABCD host-7"), kv::registry::kSharedIdentifierOffset);
  EXPECT_EQ(kv::registry::read_shared_identifier(), "IOR:0123ABCD host-7");
  // The boundary from both sides: 799 characters are accepted, 800 are refused below.
  const std::string longest(799, 'x');
  EXPECT_EQ(put_corba_identifier(longest.c_str()), kv::registry::kSharedIdentifierOffset);
  EXPECT_EQ(kv::registry::read_shared_identifier(), longest);

  // Slot 1 gets a known text first, so that a refused identifier spilling over into the slots
  // would be noticed.
  kv::registry::write_registry_slot("slot text", 1);
  const std::string too_long(800, 'y');
  const std::string control = "IOR:\x1b[2J";
  // One reason for refusal each: the length, an escape character, a tab and a null pointer. The
  // space in the first identifier was accepted, so a space counts as printable while a tab does
  // not. The last good identifier must survive them all.
  for (const char* refused :
       {too_long.c_str(), control.c_str(), "tab\there", static_cast<const char*>(nullptr)})
    EXPECT_EQ(put_corba_identifier(refused), 0u);
  EXPECT_EQ(kv::registry::read_shared_identifier(), longest);
  EXPECT_EQ(kv::registry::read_registry_slot(1), "slot text") << "nothing reaches the slots";
}

TEST_F(CableTest, ThePowerOptionsMapTheVoltageAndRefuseAnUnknownOne) {
  EXPECT_EQ(power_options().currentvoltage, 255) << "at load";
  struct Case {
    std::int32_t voltage;
    std::uint8_t code;
  };
  // Each case starts from code 128, so a refused voltage shows as 128.
  const Case cases[] = {{0, 0},     {2, 0},   {3, 128}, {5, 255},  {128, 128}, {255, 255}, {-1, 255},
                        {-40, 255}, {4, 128}, {1, 128}, {12, 128}, {256, 128}, {127, 128}};
  // The whole 32-bit value is judged, not its low byte: 256 would shrink to 0 and match the first
  // case, yet it is refused and leaves 128. Negative voltages give 255, as -1 and -40 show.
  for (const Case& c : cases) {
    // Besides setting code 128, this call gives the flags and delays values opposite to or
    // different from those checked below, so a field that the second call failed to write would
    // show.
    set_halberdtorvex_power_options_during_reset(1, 0, 3, 250, 250);
    set_halberdtorvex_power_options_during_reset(0, 1, c.voltage, 700, 900);
    const PowerOptions& options = power_options();
    EXPECT_EQ(options.currentvoltage, c.code) << c.voltage;
    // The flags and delays are checked for refused voltages too: an unknown voltage holds back
    // only its own code, not the rest of the call.
    EXPECT_FALSE(options.use_halberdpro_relays);
    EXPECT_TRUE(options.poweroffonexit);
    // One power-down delay and one power-up delay are passed, and each is stored for both the
    // halberdpro and the tethra fields.
    EXPECT_EQ(options.halberdpro_power_down_delay, 700u);
    EXPECT_EQ(options.tethra_power_down_delay, 700u);
    EXPECT_EQ(options.halberdpro_power_up_delay, 900u);
    EXPECT_EQ(options.tethra_power_up_delay, 900u);
  }
}

TEST_F(CableTest, TheProtocolOptionsAndTheSpeedAreKeptAsGiven) {
  // Read before anything is set, so these are the values at load: both flags on and a sync value
  // of 10.
  const ProtocolOptions& options = protocol_options();
  EXPECT_TRUE(options.clock_select);
  EXPECT_TRUE(options.resynchronise);
  EXPECT_EQ(options.sync_value, 10u);
  set_protocol_options(0, 0, 1, 1, 33);
  EXPECT_FALSE(protocol_options().clock_select);
  EXPECT_FALSE(protocol_options().resynchronise);
  EXPECT_EQ(protocol_options().sync_value, 33u);
  EXPECT_EQ(read_communication_speed(), 15) << "at load";
  preset_communication_speed(9);
  EXPECT_EQ(read_communication_speed(), 9);
}

TEST_F(CableTest, TheSupportFolderIsTakenOnlyWhenClosedToOthers) {
  EXPECT_EQ(kv_special_features(PROBEPORT_SET_SUPPORT_FOLDER, 0, 0, 0, 0,
                                const_cast<char*>(support.path().c_str())),
            1);
  // Compared as a prefix, so the kept text may carry something after the folder's path.
  EXPECT_EQ(kv::support_folder_override().str().rfind(support.path(), 0), 0u);

  kv::testing::TempDir open_folder;
  // Mode 0777 lets the group and others write to the folder, which is the reason it is refused
  // although it exists.
  ASSERT_EQ(::chmod(open_folder.path().c_str(), 0777), 0);
  const std::string too_long = "/" + std::string(300, 'f');
  // Three separate grounds for refusal: open permissions, excessive length and a path that is not
  // absolute.
  for (const std::string& refused : {open_folder.path(), too_long, std::string("relative/folder")})
    EXPECT_EQ(
        kv_special_features(PROBEPORT_SET_SUPPORT_FOLDER, 0, 0, 0, 0, const_cast<char*>(refused.c_str())), 0)
        << refused;
  EXPECT_EQ(kv::support_folder_override().str().rfind(support.path(), 0), 0u) << "the folder stays";

  // A null folder is a valid request that answers 1 and clears the override.
  EXPECT_EQ(kv_special_features(PROBEPORT_SET_SUPPORT_FOLDER, 0, 0, 0, 0, nullptr), 1);
  EXPECT_EQ(kv::support_folder_override(), "");
}

TEST_F(CableTest, HardwareLinesAreFetchedOnlyFromABuiltListAndUnknownCodesDoNothing) {
  // Starts non-null so that the null found afterwards proves the failed call wrote to it.
  const char* line = "untouched";
  EXPECT_EQ(kv_special_features(PROBEPORT_GET_HARDWARE_LINE, 0, 0, 0, 0, &line), 0);
  EXPECT_EQ(line, nullptr);
  // Starts at -1 so that a count of 0 can only come from the build. The same request without a
  // place for the count answers 0.
  std::int32_t count = -1;
  EXPECT_EQ(kv_special_features(PROBEPORT_BUILD_HARDWARE_LIST, 0, 0, 0, 0, nullptr), 0);
  EXPECT_EQ(kv_special_features(PROBEPORT_BUILD_HARDWARE_LIST, 0, 0, 0, 0, &count), 1);
  EXPECT_EQ(count, 0) << "no hardware";
  EXPECT_EQ(kv_special_features(PROBEPORT_GET_HARDWARE_LINE, 0, 0, 0, 0, nullptr), 0);
  for (std::uint32_t code : {0x58003472u, 0x58006001u, 0u, 0x40000050u})
    EXPECT_EQ(kv_special_features(code, 0, 0, 0, 0, &count), 0) << code;
}

}  // namespace
}  // namespace unitwintest

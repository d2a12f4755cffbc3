// Contacting the emulated probe end to end: RESET_CABLE, the detection line,
// SWD and speed, and the recovery through the connection assistant.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

#include "assistant_host.h"
#include "kv/command_exception.h"
#include "kv/gui_decl.h"
#include "kv/probe/connection_assistant.h"
#include "kv/probe/probe_commands.h"
#include "kv/probe/probe_contact.h"
#include "kv/probe/probe_hooks.h"
#include "kv/probe/probe_protocol.h"
#include "kv/testing/temp_dir.h"
#include "kv/transport/constdat.h"
#include "kv/transport/pci_delays.h"
#include "probe_fixture.h"

namespace probetest {
namespace {

// Counts lines, not occurrences: the comparison adds 1 for a line that holds the text, however
// often it appears there.
int lines_with(const kv::testing::FakeHost& host, const std::string& text) {
  int n = 0;
  for (const auto& line : host.output()) n += line.find(text) != std::string::npos;
  return n;
}

class ProbeContactTest : public ProbeTest {
 protected:
  // Swaps the preset upload and the update check for recorders, so a contact can be observed
  // without a real update. The hooks capture this fixture, and they have to be installed again
  // after the library is restarted.
  void SetUp() override {
    kv::probe::ProbeLayerHooks hooks;
    hooks.send_shift_pattern_table = [this] { ++preset_uploads; };
    hooks.check_firmware_update = [this](std::string_view version) {
      update_checks.emplace_back(kv::probe::update_image_names().pattern1.str() + " " + std::string(version));
      return false;
    };
    kv::probe::install_probe_layer_hooks(hooks);
  }
  int preset_uploads = 0;
  std::vector<std::string> update_checks;
};

TEST_F(ProbeContactTest, ResetCableContactsReportsOnceSelectsSwdAndSetsTheSpeed) {
  open_probe();
  kv::transport::connection_settings().debug_mode = kv::transport::kDebugModeSwd;
  kv::probe::RESET_CABLE();
  ASSERT_TRUE(kv::probe::hs_error_good());
  EXPECT_EQ(lines_with(sandbox.host, "Kelvane Interface detected - Flash Version 1.23"), 1);
  EXPECT_EQ(probe->observed().swd, true) << "SWD confirmed with 0x1111";
  EXPECT_TRUE(kv::probe::swd_in_use());
  EXPECT_EQ(preset_uploads, 1);
  ASSERT_TRUE(probe->observed().speed.has_value()) << "the stored shift frequency was made current";
  EXPECT_EQ(kv::probe::current_shift_speed(), *probe->observed().speed);
  ASSERT_GE(update_checks.size(), 1u);
  EXPECT_EQ(update_checks[0], support.path() + "/tethra_arm.??? 1.23");

  kv::probe::RESET_CABLE();
  EXPECT_EQ(lines_with(sandbox.host, "detected - Flash Version"), 1) << "the detection line is written once";
  // The presets go out on each reset, 1 after the first and 2 after the second, while the
  // detection line stays at one.
  EXPECT_EQ(preset_uploads, 2);
}

TEST_F(ProbeContactTest, TheEvaluationBoardOnFirmware563TakesItsOwnImageFromTheSupportFolder) {
  struct Case {
    const char* version;
    std::string check;
    bool asked;
  };
  const std::vector<Case> cases{
      {"5.63", support.path() + "/tethra_evb.??? 5.63", true},
      {"5.64", support.path() + "/tethra_arm.??? 5.64", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    restart_library();
    // The restart puts the units back in their load-time state, so the recording hooks are
    // installed by hand here; gtest calls SetUp just once per test.
    SetUp();
    open_probe({}, "Kelvane,USB-TH-ARM KV-EVB-ARM,P9,REV C");
    // The version has to be in the probe's memory before the reset, because the contact reads it
    // and picks the image name by it.
    probe->memory().put_version_block(0x4058, c.version, 0x5A5A);
    kv::probe::RESET_CABLE();
    ASSERT_FALSE(update_checks.empty());
    EXPECT_EQ(update_checks.front(), c.check);
    bool asked = false;
    // The request 7, 47 is expected for 5.63 and must be absent for 5.64, so the board name alone
    // does not trigger it.
    for (const Bytes& r : new_requests()) asked = asked || r == Bytes{7, 47};
    EXPECT_EQ(asked, c.asked);
    update_checks.clear();
  }
}

TEST_F(ProbeContactTest, ProbeWithoutSwdRunsJtagWithoutRewritingTheSetting) {
  kvemu::ProbeModelConfig config;
  config.swd_supported = false;
  open_probe(config);
  kv::transport::connection_settings().debug_mode = kv::transport::kDebugModeSwd;
  kv::probe::RESET_CABLE();
  EXPECT_EQ(lines_with(sandbox.host, "WARNING - SWD IS NOT SUPPORTED FOR SELECTED INTERFACE!"), 1);
  // The fallback is a state of its own beside the setting: SWD stays chosen in the settings while
  // the probe is driven by JTAG.
  EXPECT_TRUE(kv::probe::swd_fallback_active());
  EXPECT_FALSE(kv::probe::swd_in_use());
  EXPECT_EQ(kv::transport::connection_settings().debug_mode, kv::transport::kDebugModeSwd)
      << "the user's choice is kept for saving";
  clear_requests();
  kv::probe::RESET_CABLE();
  // The observed value must be false and not merely unset, so the second reset has to send the
  // JTAG selection. The warning count below stays at 1 over both resets.
  EXPECT_EQ(probe->observed().swd, false) << "JTAG selected on the next reset";
  EXPECT_EQ(lines_with(sandbox.host, "WARNING - SWD IS NOT SUPPORTED"), 1);
}

TEST_F(ProbeContactTest, SilentProbeIsReportedAndSkipsTheSetUp) {
  open_probe();
  device->ignore_requests(100);
  kv::probe::set_probe_recovery_enabled(false);  // as the connection assistant resets the cable
  kv::probe::RESET_CABLE();
  EXPECT_FALSE(kv::probe::hs_error_good());
  EXPECT_EQ(
      lines_with(sandbox.host, "Could not contact Kelvane Hardware Interface. Check Power and Connections."),
      1);
  EXPECT_EQ(preset_uploads, 0);
}

TEST_F(ProbeContactTest, DroppedAcknowledgeRunsTheAssistantReopensThePortAndEndsTheCommand) {
  open_probe();
  // The recovery reopens the port named in the settings, so this must be the port open_probe uses,
  // 21.
  kv::transport::connection_settings().port_number = 21;
  kv::probe::RESET_CABLE();
  ASSERT_TRUE(kv::probe::hs_error_good());
  AssistantHost host(sandbox.host);
  // The answer is queued before the failure, since the assistant is asked from inside HS_GOOD and
  // the test cannot step in there.
  host.answer(AssistantHost::reply_with_speed(kv::probe::kAssistantGoOn, 0, 0, 4, false, "0"));
  kv::probe::set_assistant_target("LPC-TEST", "ARCHARM");
  kv::probe::set_connection_assistant_enabled(true);

  // The speed command meets the one dropped acknowledge and just leaves the handshake bad; the
  // recovery starts later, when HS_GOOD looks at that state.
  probe->drop_acknowledges(1);
  kv::probe::set_tethra_hw_shift_speed(6);
  EXPECT_FALSE(kv::probe::hs_error_good());
  // Cleared here so that the requests found after HS_GOOD can come from the recovery alone.
  clear_requests();
  // The exception comes even though the recovery succeeds: the interrupted command is ended and
  // not resumed, while the probe is usable again for the next one.
  EXPECT_THROW(kv::probe::HS_GOOD(), kv::CommandException);
  EXPECT_EQ(host.request_bodies().size(), 1u) << "the assistant was asked";
  EXPECT_TRUE(kv::terminate_flag());
  EXPECT_TRUE(kv::probe::hs_error_good()) << "the port was reopened and the probe contacted again";
  EXPECT_FALSE(new_requests().empty());
  EXPECT_TRUE(kv::probe::probe_recovery_enabled());
}

TEST_F(ProbeContactTest, UserAbortInTheAssistantEndsTheCommandWithoutLooping) {
  open_probe();
  kv::transport::connection_settings().port_number = 21;
  AssistantHost host(sandbox.host);
  host.answer(AssistantHost::reply(2, 0, 0));
  kv::probe::set_assistant_target("X", "ARCHPIKRA");
  kv::probe::set_connection_assistant_enabled(true);
  // A single ignored request is enough to fail the speed command; the probe would answer again
  // afterwards, so it is the abort and not a dead probe that ends the command.
  device->ignore_requests(1);
  kv::probe::set_tethra_hw_shift_speed(6);
  ASSERT_FALSE(kv::probe::hs_error_good());
  EXPECT_THROW(kv::probe::HS_GOOD(), kv::CommandException);
  EXPECT_EQ(host.request_bodies().size(), 1u) << "shown once, not again and again";
  EXPECT_TRUE(kv::terminate_flag());
}

TEST_F(ProbeContactTest, RetryLoopsEndWhileAnUpdateRecoversSinglePass) {
  open_probe();
  kv::transport::connection_settings().port_number = 21;
  AssistantHost host(sandbox.host);
  host.answer(AssistantHost::reply(2, 0, 0));
  kv::probe::set_assistant_target("X", "ARCHPIKRA");
  kv::probe::set_connection_assistant_enabled(true);
  // With an update in progress a failed handshake does not throw, so the retry loop inside
  // READ_CABLE_WORD is what has to end by itself.
  kv::probe::set_probe_update_in_progress(true);
  device->ignore_requests(100000);
  EXPECT_EQ(kv::probe::READ_CABLE_WORD(0x4058), 0) << "a probe that is gone does not keep the loop alive";
  // The assistant is asked once per attempt, so the number of its requests equals the attempt
  // limit.
  EXPECT_EQ(host.request_bodies().size(), kv::probe::kMaxCommandAttempts);
  EXPECT_FALSE(kv::terminate_flag()) << "the update handles the failure itself";
}

TEST(FirmwareFolder, OnlyFoldersThatNobodyElseCanChangeAreTrusted) {
  kv::testing::TempDir dir;
  const std::string own = dir.path() + "/own";
  const std::string open = dir.path() + "/open";
  const std::string wide = dir.path() + "/wide";
  ASSERT_EQ(mkdir(own.c_str(), 0700), 0);
  ASSERT_EQ(mkdir(open.c_str(), 0700), 0);
  // mkdir takes the umask off the mode it is given, so a 0777 passed there could end as 0755;
  // chmod sets the bits regardless of the umask.
  ASSERT_EQ(chmod(open.c_str(), 0777), 0);
  const std::string inside = open + "/nested";
  ASSERT_EQ(mkdir(inside.c_str(), 0700), 0);
  ASSERT_EQ(mkdir(wide.c_str(), 0700), 0);
  ASSERT_EQ(chmod(wide.c_str(), 0777), 0);
  // The open folder lies two levels above the images, so checking the folder and its direct parent
  // would not be enough to refuse it.
  const std::string deep = wide + "/middle/images";
  ASSERT_EQ(mkdir((wide + "/middle").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(deep.c_str(), 0700), 0);
  const std::string alias = dir.path() + "/alias";
  ASSERT_EQ(symlink(own.c_str(), alias.c_str()), 0);
  // The accepted result is the resolved path with a closing slash. Resolving it here too covers a
  // temporary folder that is itself reached through a link.
  const std::string resolved_own = std::filesystem::canonical(own).string() + "/";

  struct Case {
    const char* name;
    std::string folder;
    std::optional<std::string> expected;
    const char* why;  // how the refusal ends, empty when trusted
  };
  const Case cases[] = {
      {"own folder", own, resolved_own, ""},
      {"own folder through a link", alias, resolved_own, ""},
      {"writable by others", open, std::nullopt, "/open is writable by group or others"},
      {"missing", open + "/missing", std::nullopt, "/missing: No such file or directory"},
      {"relative", "relative/folder", std::nullopt, "relative/folder is no absolute path"},
      {"others may swap it through its parent", inside, std::nullopt, "/open is writable by group or others"},
      {"others may swap a folder above it", deep, std::nullopt, "/wide is writable by group or others"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string why;
    EXPECT_EQ(kv::probe::trusted_firmware_folder(c.folder, why), c.expected);
    // An accepted folder must leave the reason empty. A refusal is compared by its ending, because
    // the front of the path changes with the temporary folder.
    EXPECT_TRUE(*c.why == '\0' ? why.empty() : why.ends_with(c.why)) << why;
  }
}

}  // namespace
}  // namespace probetest

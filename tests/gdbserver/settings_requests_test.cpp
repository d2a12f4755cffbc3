// The libraries' settings requests: the server's own answers, then the
// "-KEY=value" arguments, then the configuration file, then the default;
// and the callback record that carries them.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "capture_console.h"
#include "kv/gdbserver/server_options.h"
#include "kv/gdbserver/settings_requests.h"
#include "kv/gdbserver/target_settings.h"
#include "kv/testing/shared_sandbox.h"
#include "kv/testing/temp_dir.h"

namespace kv::gdbserver {
namespace {

using testing::CaptureConsole;

// The fixture gives the same keys different values in the arguments, the file and the server's
// settings, so each answer names its source.
class SettingsRequests : public ::testing::Test {
 protected:
  SettingsRequests() {
    // The mixed case is deliberate: requests use upper case and must still match. The
    // IS_GDB_CONFIG argument must lose, since the server answers that key itself with 1.
    set_program_arguments(
        {"-DO_DEBUG_OUTPUT=1", "-PORTX=9", "-dotrim=from-arguments", "-Freq_Fx=77", "-IS_GDB_CONFIG=0"});
    // The blanks around the DoTrim key and value, the comment line and the lower-case section name
    // all test how the file is read.
    set_configuration_file(files.write_file("my.ini",
                                            "; settings of the bench\n"
                                            "[KVDEBUG]\n  DoTrim  =  from-file \nPRESERVE1_ACTIVE=file\n"
                                            "[startup]\nPORT = 101\nPORT_NAME_STRING=file-name\n"
                                            "[Other]\nkey=other value\n"));
    TargetSettings& t = target_settings();
    t.device_name = "Kvtest_K4_M4_test";
    // Index 1 answers to the PRESERVE2 keys, as the keys count from 1 and the array from 0. The
    // addresses are answered in decimal: 0x1000 becomes 4096 and 0xFFFFFFFF becomes 4294967295.
    t.preserve_ranges[1] = PreserveRange{true, 0x1000, 0xFFFFFFFFu};
    // This is above the largest signed 32-bit number, so it comes out right only when printed as
    // unsigned.
    t.trim_reference_frequency = 4000000000u;
    t.reset_delay_ms = 250;
    t.clocks.fast = 24;
    t.use_swd = false;
  }

  kv::testing::SharedSandbox sandbox;
  kv::testing::TempDir files;
  CaptureConsole console;
};

TEST_F(SettingsRequests, AnswersComeFromTheServerThenTheArgumentsThenTheFileThenTheDefault) {
  // The default takes part in the choice: with the trim flag off, default "1" gets the server's
  // "0", while default "0" lets the arguments answer. The section counts too, as FREQ_FX is 24
  // under STARTUP but 77, the argument's value, under Other.
  const struct {
    const char *section, *key, *default_value, *answer;
  } cases[] = {
      {"KVDEBUG", "IS_GDB_CONFIG", "0", "1"},
      {"kvdebug", "currentdevice", "", "Kvtest_K4_M4_test"},
      // The trim flag is off, as the default says: the arguments answer.
      {"KVDEBUG", "DOTRIM", "0", "from-arguments"},
      {"KVDEBUG", "DOTRIM", "1", "0"},
      {"KVDEBUG", "PRESERVE2_START", "x", "4096"},
      {"KVDEBUG", "PRESERVE2_END", "x", "4294967295"},
      {"KVDEBUG", "PRESERVE2_ACTIVE", "0", "1"},
      {"KVDEBUG", "PRESERVE1_ACTIVE", "0", "file"},
      {"KVDEBUG", "PRESERVE4_START", "d", "d"},
      {"KVDEBUG", "PRESERVE2_SIZE", "d", "d"},
      {"KVDEBUG", "VESK_TRIM_OVERRIDE_REFERENCE_FREQUENCY", "0", "4000000000"},
      {"STARTUP", "RESET_DELAY", "0", "250"},
      {"STARTUP", "FREQ_FX", "4", "24"},
      {"STARTUP", "USE_SWD", "1", "0"},
      // The hardware selection has not set the port: the file answers.
      {"STARTUP", "PORT", "21", "101"},
      {"STARTUP", "PORT_NAME_STRING", "", "file-name"},
      {"Anything", "DO_DEBUG_OUTPUT", "0", "1"},
      {"STARTUP", "do_debug_output", "0", "1"},
      {"Other", "FREQ_FX", "4", "77"},
      {"other", "KEY", "none", "other value"},
      {"Other", "MISSING", "none", "none"},
      {"", "KEY", "empty section", "empty section"},
      {"Other", "", "empty key", "empty key"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.section) + " " + c.key);
    EXPECT_EQ(read_setting(c.section, c.key, c.default_value), c.answer);
  }
  // Unknown preserve keys such as PRESERVE2_SIZE, and ranges that are not set, fall back to the
  // default without an error line.
  EXPECT_TRUE(console.lines.empty());
}

// The file does have a PORT, but under [startup], so a request for section Other does not find it
// either.
TEST_F(SettingsRequests, AnArgumentAnswersOnlyItsWholeKey) {
  // -PORTX=9 starts with "-PORT" but is not the PORT key.
  EXPECT_EQ(read_setting("Other", "PORT", "none"), "none");
  EXPECT_EQ(read_setting("Other", "PORTX", "none"), "9");
}

// With no digit after PRESERVE there is no range to look up. Each request prints its own error
// line, so two requests give two.
TEST_F(SettingsRequests, ABadPreserveKeyGivesTheDefaultAndAnError) {
  EXPECT_EQ(read_setting("KVDEBUG", "PRESERVEX_START", "dflt"), "dflt");
  EXPECT_EQ(read_setting("KVDEBUG", "PRESERVE", "dflt"), "dflt");
  EXPECT_EQ(console.lines, (std::vector<std::string>{"KV-ERROR: ERROR Setting Preserve",
                                                     "KV-ERROR: ERROR Setting Preserve"}));
}

TEST_F(SettingsRequests, TheHardwareSelectionAndTheLibrariesWritesAnswerThePortKeys) {
  target_settings().port_text = "161";
  // The flag makes the server answer for the port; without it the file's 101 would.
  target_settings().port_given = true;
  EXPECT_EQ(read_setting("STARTUP", "PORT", "21"), "161");

  // Section and key are matched without regard to case here as well.
  write_setting("startup", "port_name_string", "USB7");
  write_setting("STARTUP", "PORT", "181");
  // This key is not one the libraries may write: the call is ignored and the trim flag stays off.
  write_setting("KVDEBUG", "DOTRIM", "1");
  EXPECT_EQ(read_setting("STARTUP", "PORT_NAME_STRING", ""), "USB7");
  EXPECT_EQ(read_setting("STARTUP", "PORT", "21"), "181");
  EXPECT_FALSE(target_settings().trim);
  // A write changes only the running server's settings, and the user's file stays as it was.
  EXPECT_EQ(kv::testing::read_file(*configuration_file()).find("USB7"), std::string::npos);
}

// The file is read again for each request, so nothing has to be told about an edit, and a file
// that has gone is treated like one without the key.
TEST_F(SettingsRequests, ChangesToTheFileAreSeenByLaterRequestsAndAMissingFileGivesTheDefault) {
  files.write_file("my.ini", "[Other]\nkey=edited\n");
  EXPECT_EQ(read_setting("Other", "KEY", "none"), "edited");
  std::filesystem::remove(*configuration_file());
  EXPECT_EQ(read_setting("Other", "KEY", "none"), "none");
}

TEST_F(SettingsRequests, TheReadCallbackCutsTheAnswerSoItAndItsNulFitTheLimit) {
  // Longer than every limit below, so each case has to cut.
  target_settings().device_name = std::string(300, 'D');
  const struct {
    std::int32_t limit;
    // One less than the limit, because the limit counts the closing NUL: 10 leaves 9 characters
    // and 1 leaves an empty string.
    std::size_t length;
  } cases[] = {{249, 248}, {10, 9}, {1, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.limit);
    char buffer[256];
    std::memset(buffer, '#', sizeof buffer);
    // The buffer works both ways: it brings the default in and takes the answer out.
    std::strcpy(buffer, "default");
    // The first byte beyond the limit must survive. For limit 1 it is the "e" of "default", for
    // the larger ones the "#" filler.
    const char past_limit = buffer[c.limit];
    read_setting_callback("KVDEBUG", "CURRENTDEVICE", c.limit, buffer);
    EXPECT_EQ(std::strlen(buffer), c.length);
    EXPECT_EQ(buffer[c.limit], past_limit);
  }
  char untouched[4] = "abc";
  // A limit of 0 has no room even for the NUL, so the buffer must not be touched.
  read_setting_callback("KVDEBUG", "CURRENTDEVICE", 0, untouched);
  EXPECT_STREQ(untouched, "abc");
}

TEST_F(SettingsRequests, TheCallbacksOfTheRecordAnswerThroughTheLookup) {
  callback_struct_type* record = server_callback_record();
  ASSERT_NE(record, nullptr);
  // Slots the server does not serve are null, and the checks pin down which ones those are.
  EXPECT_EQ(record->slot_1, nullptr);
  EXPECT_EQ(record->javalink_connected, nullptr);
  EXPECT_EQ(record->slot_5, nullptr);
  EXPECT_EQ(record->abort_requested, abort_requested_callback);
  for (kv_host_procedure_fn slot : record->slots_10_to_13) EXPECT_EQ(slot, nullptr);
  EXPECT_EQ(record->vesk_data_struct_ptr, nullptr);

  char buffer[256] = "4";
  // The "4" in the buffer is the default, and the server's fast clock of 24 replaces it.
  record->read_setting("STARTUP", "FREQ_FX", 249, buffer);
  EXPECT_STREQ(buffer, "24");
  record->write_setting("STARTUP", "PORT_NAME_STRING", "USB3");
  EXPECT_EQ(target_settings().port_name, "USB3");
  // The leading "U" is not part of the message and does not appear on the console.
  EXPECT_EQ(record->log_output("UConnected to the probe"), 1);
  EXPECT_EQ(console.lines, std::vector<std::string>{"Connected to the probe"});
  // The answer is the full path of the running executable, file name included.
  EXPECT_EQ(std::filesystem::path(record->get_folder()), std::filesystem::read_symlink("/proc/self/exe"));
}

}  // namespace
}  // namespace kv::gdbserver

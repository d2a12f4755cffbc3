// libflashprog.so as hosts load it: with RTLD_LOCAL, by a host in plain C,
// against the emulated USB probe with its Cortex-M4 behind the stand-in
// libusb of the support folder; and its export list as nm shows it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "emulated_m4_probe.h"
#include "host/flashprog_host.h"
#include "kv/testing/temp_dir.h"
#include "kvemu/libusb_standin.h"

namespace {

// Compared as a whole set, so an additional export fails the test just as a missing one does.
const std::set<std::string> kExports = {
    "prog_init_interface",
    "prog_close_interface",
    "prog_load_connection_information_from_ini",
    "prog_save_connection_information_to_ini",
    "prog_show_main_window",
    "prog_hide_main_window",
    "prog_clear_object_info",
    "prog_add_byte_to_data_storage",
    "prog_done_adding_bytes_to_storage",
    "prog_execute_command",
    "prog_add_low_level_menus",
    "prog_clear_programming_error",
    "prog_special_features",
};

// Collects the standard output of a shell command. If the pipe cannot be opened the result is
// empty, and the exit status is not looked at, so a failing nm shows up as a set without names.
std::string run(const std::string& command) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  std::string out;
  char chunk[4096];
  while (pipe && std::fgets(chunk, sizeof chunk, pipe.get()) != nullptr) out += chunk;
  return out;
}

TEST(FlashprogLibrary, ExportsExactlyItsThirteenNames) {
  std::istringstream lines(run("nm -D --defined-only '" KV_FLASHPROG_SO "'"));
  std::set<std::string> names;
  // Each line of nm for a defined symbol has three fields: address, kind and name. A line with
  // fewer would shift the fields of those after it.
  std::string address, kind, name;
  while (lines >> address >> kind >> name) names.insert(name);
  EXPECT_EQ(names, kExports);
}

class FlashprogHost : public ::testing::Test {
 protected:
  FlashprogHost() : usb(work.make_dir("ide/dbgplug/Kelvane")) {
    probe.plug(usb.registry());
    flashprog_host_reset((work.path() + "/ide/flashprog").c_str());
    // Names in these records are a length and characters without a terminator, which is why four
    // bytes are copied and no zero.
    device.device_name.length = 4;
    std::memcpy(device.device_name.text, "KVM4", 4);
    // The record points at the fixture's own device member, which stays valid until after the
    // unload in the destructor.
    state.device = &device;
    flashprog_host_fill_server_slots(&callbacks, &state);
    if (flashprog_load(&library, KV_FLASHPROG_SO) != 0) ADD_FAILURE() << "libflashprog.so did not load";
  }
  ~FlashprogHost() override { flashprog_unload(&library); }

  // The record's copy of the error code (offset 283), read out of the packed record.
  std::int32_t recorded_error() const { return state.field_283; }
  // The ASSERT leaves this helper alone: after a failed start the calling test still runs on, with
  // the failure recorded.
  void start() { ASSERT_EQ(library.prog_init_interface(&callbacks, 0x1234), 1); }

  kv::testing::TempDir work;
  kvemu::LibusbStandin usb;
  kv::testing::EmulatedM4Probe probe;
  flashprog_library library{};
  device_struct_type device{};
  vesk_data_struct state{};
  callback_struct_type callbacks{};
};

TEST_F(FlashprogHost, StartsWithTheServersFiveSlotsOnTheEmulatedProbe) {
  start();
  EXPECT_TRUE(flashprog_host_output_contains("UKelvane ARM Flash Programmer - Version 6.83.00.00"));
  EXPECT_TRUE(flashprog_host_output_contains("Command Line :"));
  EXPECT_GT(usb.registry().open_handle_count(), 0u) << "the USB probe is open";
  // Built from the length as well, since the text need not end with a zero.
  EXPECT_EQ(std::string(state.architecture_name.text, state.architecture_name.length), "ARM");
  // The braces copy the field first, so EXPECT_EQ is not given a reference into the packed record.
  EXPECT_EQ(std::uint32_t{state.field_257}, 0xFFFFFFFFu);
  EXPECT_EQ(std::uint32_t{state.current_architecture_type}, KV_ARCHARM);
  EXPECT_EQ(state.exception_flag, 0);
  library.prog_close_interface();
  EXPECT_EQ(usb.registry().open_handle_count(), 0u) << "closing releases the probe";
}

TEST_F(FlashprogHost, OpensThePortTheHostsSettingsName) {
  flashprog_host_set_setting("STARTUP", "PORT", "22");
  // start() asserts a result of 1, so a port that cannot be opened does not make the
  // initialisation fail; it is reported as text and no handle is open.
  start();
  EXPECT_TRUE(flashprog_host_output_contains("UError opening selected communication interface"));
  EXPECT_EQ(usb.registry().open_handle_count(), 0u) << "there is no second USB probe";
  flashprog_host_set_setting("STARTUP", "PORT", "21");
  // Started again without a close in between: after the failed opening, a second initialisation
  // has to read the changed setting and open the probe.
  start();
  EXPECT_GT(usb.registry().open_handle_count(), 0u);
  library.prog_close_interface();
}

TEST_F(FlashprogHost, CommandLinesGiveTheirCodesAndTexts) {
  start();
  struct Case {
    const char* line;
    std::int32_t result;
    const char* text;
  };
  const Case cases[] = {
      {"HE", 33, "UCommand is inactive for this .ARP file."},
      {"QU", 0, "UCMD>QU"},
      {"PM", 33, "UCommand is inactive for this .ARP file."},
      {"bm", 33, "UCMD>bm"},
      {"BMX", 0, "UREM>BMX"},
      {"B", 0, "UREM>B"},
      {"QU %PARAM3", 0, "UCMD>QU    ; [Script Line = QU %PARAM3]"},
  };
  // The same lines as the command language tests use, but sent through the exported functions and
  // checked in the host's own record.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    flashprog_host_reset((work.path() + "/ide/flashprog").c_str());
    EXPECT_EQ(library.prog_execute_command(c.line), c.result);
    EXPECT_EQ(recorded_error(), c.result);
    EXPECT_TRUE(flashprog_host_output_contains(c.text));
    // The code stays in the record until the host clears it, so each row ends by checking that the
    // export really sets it back to 0.
    library.prog_clear_programming_error();
    EXPECT_EQ(recorded_error(), 0);
  }
  state.field_283 = 77;
  EXPECT_EQ(library.prog_execute_command("wait 5"), 0);
  EXPECT_EQ(recorded_error(), 77) << "a WA line leaves the record alone";
  library.prog_close_interface();
}

TEST_F(FlashprogHost, AnAbortInTheStatusWindowEndsTheLineWithOne) {
  // The status window is reached through these slots, which the fixture leaves unfilled for the
  // other tests. They have to be set before the start.
  flashprog_host_fill_link_slots(&callbacks);
  start();
  library.prog_show_main_window();
  EXPECT_EQ(flashprog_host_window_requests(0), 1);
  // A short delay without an abort gives 0, which shows that the 1 further down comes from the
  // button and not from the DE command.
  EXPECT_EQ(library.prog_execute_command("DE 100"), 0);
  EXPECT_GT(flashprog_host_window_requests(1), 0) << "status lines reach the window";
  // Pressed before the line is sent, so the abort is already waiting when the long delay begins.
  flashprog_host_press_abort();
  EXPECT_EQ(library.prog_execute_command("DE 5000"), 1);
  EXPECT_EQ(recorded_error(), 1);
  EXPECT_EQ(flashprog_host_window_requests(2), 1) << "the Abort hides the window";
  library.prog_clear_programming_error();
  EXPECT_EQ(recorded_error(), 0);
  // After the clear a line runs normally again, so the abort does not outlast its error.
  EXPECT_EQ(library.prog_execute_command("QU"), 0);
  library.prog_close_interface();
}

TEST_F(FlashprogHost, RefusesToStartWithoutItsRecords) {
  EXPECT_EQ(library.prog_init_interface(nullptr, 0), 0);
  // The second refusal: the callbacks are there but their data record is missing. Neither case may
  // open the probe.
  callbacks.vesk_data_struct_ptr = nullptr;
  EXPECT_EQ(library.prog_init_interface(&callbacks, 0), 0);
  EXPECT_EQ(usb.registry().open_handle_count(), 0u);
  // The other exports stay callable.
  EXPECT_EQ(library.prog_execute_command(nullptr), 0);
  library.prog_add_low_level_menus();
  // Closing an interface that was never started has to be harmless too, as a host may do it after
  // a refused start.
  library.prog_close_interface();
}

TEST_F(FlashprogHost, TrimKeysFillTheRecordAndUnloadSavesWithoutARequest) {
  flashprog_host_set_setting("KVDEBUG", "VESK_TRIM_OVERRIDE_REFERENCE_FREQUENCY", "1234");
  flashprog_host_set_setting("KVDEBUG", "DOTRIM", "1");
  flashprog_host_set_setting("STARTUP", "jtag_tap_num", "3");
  start();
  // Starts at zero because the field may be smaller than a long double here, and the bytes beyond
  // it would otherwise be undefined.
  long double reference = 0;
  static_assert(sizeof reference >= sizeof state.trim_reference_frequency);
  // Copied bytewise, since the field is the stored form of the number and not a long double that
  // could be compared directly.
  std::memcpy(&reference, &state.trim_reference_frequency, sizeof state.trim_reference_frequency);
  // The key holds hundredths: 1234 becomes 12.34.
  EXPECT_EQ(reference, 1234 / 100.0L);
  EXPECT_EQ(state.do_trim, 1);
  library.prog_close_interface();
  // Closing alone saves nothing; the key appears after the unload below.
  EXPECT_EQ(flashprog_host_setting("STARTUP", "SHOWDIALOG"), nullptr);
  // The destructor calls this once more, so a second unload of the same record has to be harmless.
  flashprog_unload(&library);
  ASSERT_NE(flashprog_host_setting("STARTUP", "SHOWDIALOG"), nullptr) << "the unload saved";
  // SHOWDIALOG is the last key written, so finding it shows that the save ran to its end.
  EXPECT_STREQ(flashprog_host_last_written_key(), "SHOWDIALOG");
  // The test did not set PORT or USE_SWD, so the save writes the values in use and not just the
  // keys it was given.
  EXPECT_STREQ(flashprog_host_setting("STARTUP", "PORT"), "21");
  EXPECT_STREQ(flashprog_host_setting("STARTUP", "USE_SWD"), "1");
  // The frequency goes back to hundredths on saving, so 12.34 is written as the 1234 it was read
  // from.
  EXPECT_STREQ(flashprog_host_setting("KVDEBUG", "VESK_TRIM_OVERRIDE_REFERENCE_FREQUENCY"), "1234");
  EXPECT_STREQ(flashprog_host_setting("STARTUP", "jtag_tap_num"), "3");
}

}  // namespace

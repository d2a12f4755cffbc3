// A complete programming run as the session library drives the library:
// the exports in their calling order, from the log sink to the close,
// against the emulated M4 with its flash controller, programming the test
// firmware, starting it with GO, and the results record of the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>

#include "algorithm_rig.h"
#include "data_storage_exports.h"
#include "host/flashprog_host.h"
#include "kv/flashprog_api.h"
#include "kvfw/firmware.h"

extern "C" {
prog_show_main_window_fn prog_show_main_window;
prog_init_interface_fn prog_init_interface;
prog_close_interface_fn prog_close_interface;
prog_load_connection_information_from_ini_fn prog_load_connection_information_from_ini;
prog_save_connection_information_to_ini_fn prog_save_connection_information_to_ini;
prog_add_low_level_menus_fn prog_add_low_level_menus;
prog_special_features_fn prog_special_features;
}

namespace kvtest {
namespace {

std::vector<std::string> debug_lines;
void log_sink(const char* text) { debug_lines.emplace_back(text); }

class ProgrammingRun : public PacedAlgorithmRig {
 protected:
  ProgrammingRun() {
    flashprog_host_reset(support.path().c_str());
    results_file = support.path() + "/results.json";
    flashprog_host_set_setting("KVDEBUG", "PROGRAMMING_RESULTS_FILE", results_file.c_str());
    flashprog_host_fill_server_slots(&callbacks, &state);
    // The emulated M4 starts with the firmware in flash: this run begins on a blank part.
    probe.core().load(0, std::vector<std::uint8_t>(KVALGO_FLASH_SIZE, 0xFF));
  }

  // Steps (a) to (d) up to the first command line.
  void start() {
    debug_lines.clear();
    prog_special_features(KV_PROG_FEATURE_ATTACH_DEBUG_OUTPUT, 1, reinterpret_cast<void*>(&log_sink));
    state.field_283 = 0;
    ASSERT_EQ(prog_init_interface(&callbacks, 0x1234), 1);
    // The start applied the default device settings.
    use_emulated_m4_device();
    prog_add_low_level_menus();
    ASSERT_TRUE(hand_over_srecord_file(KVFW_M4_SREC));
    prog_load_connection_information_from_ini();
  }

  // One step and the error cleared after it, as the session library does.
  std::int32_t step(const std::string& line) {
    const std::int32_t code = prog_execute_command(line.c_str());
    EXPECT_EQ(recorded_error(), code) << line;
    prog_clear_programming_error();
    EXPECT_EQ(recorded_error(), 0);
    return code;
  }
  // The record's copy of the error code (offset 283), read out of the packed record.
  std::int32_t recorded_error() const { return state.field_283; }
  // The verify step: VC, or VM where the algorithm has no CRC command.
  std::int32_t verify() {
    const std::int32_t code = step("VC");
    return code == 33 ? step("VM") : code;
  }

  std::vector<std::uint8_t> core_bytes(std::uint32_t address, std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    EXPECT_TRUE(probe.core().peek(address, bytes));
    return bytes;
  }
  static std::vector<std::uint8_t> file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  std::string host_output() const {
    std::string text;
    for (std::size_t i = 0; i < flashprog_host_output_count(); ++i)
      text += std::string(flashprog_host_output(i)) + "\n";
    return text;
  }

  std::string results_file;
  vesk_data_struct state{};
  callback_struct_type callbacks{};
};

TEST_F(ProgrammingRun, ProgramsTheFirmwareAndStartsIt) {
  start();
  EXPECT_EQ(step("RE"), 0) << host_output();
  ASSERT_EQ(step("CM " + kClassic + " 0"), 0) << host_output();
  EXPECT_EQ(verify(), 51) << "the CRC of the blank part differs from the image's";
  ASSERT_EQ(step("EM"), 0) << host_output();
  ASSERT_EQ(step("PM"), 0) << host_output();
  ASSERT_EQ(verify(), 0) << host_output();
  const std::vector<std::uint8_t> image = file_bytes(KVFW_M4_BIN);
  EXPECT_EQ(core_bytes(0, image.size()), image) << "the flash model holds the firmware";

  ASSERT_EQ(step("GO"), 0) << host_output();
  const auto counter = [&] {
    const std::vector<std::uint8_t> b = core_bytes(KVFW_M4_COUNTER, 4);
    return b[0] | b[1] << 8 | b[2] << 16 | std::uint32_t{b[3]} << 24;
  };
  probe.core().run_for(20000);
  const std::uint32_t first = counter();
  probe.core().run_for(20000);
  EXPECT_GT(counter(), first) << "after GO the core runs the firmware";
  EXPECT_FALSE(probe.core().core_halted());

  prog_save_connection_information_to_ini();
  prog_close_interface();
  std::ifstream results(results_file);
  std::stringstream json;
  json << results.rdbuf();
  // The record is written where a line halts: here the verify that found the part blank.
  EXPECT_NE(json.str().find("\"brenvo_result\": 51"), std::string::npos) << json.str();
  EXPECT_FALSE(debug_lines.empty()) << "the log sink got the debug trace";
}

// Each failure ends its step with the code and text of its kind, and the
// session goes on to the close.
TEST_F(ProgrammingRun, AFailedStepEndsWithItsCodeAndText) {
  struct Case {
    const char* name;
    std::function<void()> fault;
    const char* line;
    std::int32_t code;
    const char* text;  // none: the line ends through the terminate path
    const char* trace = nullptr;
  };
  const Case cases[] = {
      {"time-out", [&] { probe.core().write(0xE000EDF0, 4, 0xA05F0003); }, "PM", 72,
       "Error during programming."},
      {"FF status", [&] { flash().set_protected(0, true); }, "PM", 18, "Error during programming."},
      {"read error", [&] { probe.core().load(0x100, std::vector<std::uint8_t>{0x00}); }, "VM", 3,
       "Verify error at address $00000100."},
      {"abort",
       [&] {
         prog_show_main_window();
         flashprog_host_press_abort();
         sandbox.clock.advance(2'000'000);
       },
       "PM", 1, nullptr},
      {"lost probe", [&] { probe.unplug(); }, "PM", 45, nullptr, "internal_prog_halt(45)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    flashprog_host_reset(support.path().c_str());
    flashprog_host_set_setting("KVDEBUG", "PROGRAMMING_RESULTS_FILE", results_file.c_str());
    flashprog_host_fill_server_slots(&callbacks, &state);
    flashprog_host_fill_link_slots(&callbacks);
    flash().set_protected(0, false);
    start();
    ASSERT_EQ(step("CM " + kRunning + " 0"), 0) << host_output();
    if (std::string(c.line) == "VM") {
      ASSERT_EQ(step("PM"), 0) << host_output();
    }
    c.fault();
    EXPECT_EQ(step(c.line), c.code) << host_output();
    if (c.text != nullptr) {
      EXPECT_TRUE(flashprog_host_output_contains(c.text)) << host_output();
    }
    if (c.trace != nullptr) {
      EXPECT_TRUE(std::any_of(debug_lines.begin(), debug_lines.end(), [&](const std::string& l) {
        return l.find(c.trace) != std::string::npos;
      })) << c.trace;
    }
    if (std::string(c.line) == "PM") {
      EXPECT_FALSE(flashprog_host_output_contains("Programmed.")) << host_output();
    }
    prog_close_interface();
  }
}

}  // namespace
}  // namespace kvtest

// The serial-library wrappers this library adds: through the stand-in
// kelvane_serialcm2.so to the emulated programmer on a pseudo-terminal, and
// their fixed answers when the library cannot be loaded; and the reset of a
// programmer link on that line.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "kv/host_settings.h"
#include "kv/probe/probe_commands.h"
#include "kv/prog/link/probe_link_commands.h"
#include "kv/prog/link/serial_wrappers.h"
#include "kv/sap/sapinterface.h"
#include "kv/serial/serial_library.h"
#include "kv/testing/capture_log.h"
#include "kv/testing/shared_sandbox.h"
#include "kv/testing/temp_dir.h"
#include "kvemu/sap/serial_programmer.h"

namespace {

class SerialWrappers : public ::testing::Test {
 protected:
  kv::testing::SharedSandbox sandbox;
};

TEST_F(SerialWrappers, WithoutTheLibraryEachAnswersItsFixedValue) {
  kv::testing::TempDir empty;
  ASSERT_TRUE(kv::set_support_folder_override(empty.path()));
  EXPECT_FALSE(kv::prog::serial_init_port(7, 19200, 'N', 8, 1, 4096, 4096));
  // These setters are not mere no-ops: a timing setter tries to load the library, as the next test
  // shows. Calling them first proves that the later answers come after a failed load.
  kv::prog::serial_set_comdelay(5);
  kv::prog::serial_set_comdelay_enter(5);
  kv::prog::serial_set_board_response_multiply(3);
  EXPECT_FALSE(kv::serial::serial_library_loaded());
  struct Case {
    const char* wrapper;
    std::int32_t answer;
    std::int32_t fixed;
  };
  std::uint8_t block[4] = {1, 2, 3, 4};
  char text[8] = {};
  // The wrappers run while this table is being built, in the order of its rows, so block and text
  // must exist before it.
  const Case cases[] = {
      {"get_comport_baud", kv::prog::get_comport_baud(), 9600},
      {"serial_get_stop_bits", kv::prog::serial_get_stop_bits(), 1},
      {"serial_get_com_number", kv::prog::serial_get_com_number(), 1},
      {"serial_board_response_multiply", kv::prog::serial_board_response_multiply(), 1},
      {"serial_get_line_error", kv::prog::serial_get_line_error(), 0},
      {"serial_get_outbuf_used", kv::prog::serial_get_outbuf_used(), 0},
      {"serial_put_block", kv::prog::serial_put_block(block, 4), 0},
      {"serial_get_block_timeout", kv::prog::serial_get_block_timeout(block, 4, 1), 0},
      {"serial_get_string_timeout", kv::prog::serial_get_string_timeout(text, 8, 1), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.answer, c.fixed) << c.wrapper;
  // The character is passed by reference and keeps its old value when nothing arrives, so a caller
  // cannot tell that from a received 0x5A.
  std::uint8_t c = 0x5A;
  kv::prog::serial_getchar(c);
  EXPECT_EQ(c, 0x5A) << "no character arrives";
  // The block was also handed over as a receive buffer; a read that returns 0 bytes must not clear
  // it.
  EXPECT_EQ(block[0], 1);
  // The procedures call nothing: no library, no effect, no failure.
  kv::prog::serial_init_tracing(10);
  kv::prog::serial_dump_trace("trace.txt");
  kv::prog::serial_putstring("x");
  kv::prog::serial_dump_encode_file("e.txt");
  kv::prog::serial_add_trace_entry('T', 1);
  kv::prog::serial_add_trace_string("s");
  kv::prog::serial_add_trace_string_time("s");
  kv::prog::serial_buffer_flush();
  kv::prog::serial_send_break(1);
  kv::prog::serial_clear_async_status();
  kv::prog::serial_set_break(true);
  // Checked again after the procedures, since one of them could have loaded the library on its
  // own.
  EXPECT_FALSE(kv::serial::serial_library_loaded());
}

TEST_F(SerialWrappers, ReachTheStandInLibraryAndThePort) {
  kvemu::sap::ProgrammerModel model;
  kvemu::sap::SerialProgrammer programmer{model};
  ::setenv("KV_SERIAL_DEVICE_7", programmer.device_path().c_str(), 1);
  ASSERT_TRUE(kv::set_support_folder_override(KV_SERIALCM2_DIR));
  // A getter does not load the library. It answers the fixed 9600 although the library could be
  // found by now.
  EXPECT_EQ(kv::prog::get_comport_baud(), 9600) << "not loaded before the first open";
  kv::prog::serial_set_board_response_multiply(2);
  ASSERT_TRUE(kv::serial::serial_library_loaded()) << "a timing setter loads the library";
  // Baud rate 19200, two stop bits and port 7 all differ from the fixed answers 9600, 1 and 1, so
  // the getters below can pass only with values from the library.
  ASSERT_TRUE(kv::prog::serial_init_port(7, 19200, 'N', 8, 2, 4096, 4096));
  EXPECT_EQ(kv::prog::get_comport_baud(), 19200);
  EXPECT_EQ(kv::prog::serial_get_stop_bits(), 2);
  EXPECT_EQ(kv::prog::serial_get_com_number(), 7);
  const std::vector<std::uint8_t> bytes = {0x10, 0x20, 0x30};
  EXPECT_EQ(kv::prog::serial_put_block(bytes.data(), 3), 3);
  std::vector<std::uint8_t> received;
  // The bytes cross the pseudo-terminal and reach the emulator a moment later. The loop polls up
  // to 200 times, 1 ms apart, and the comparison after it fails if they are still incomplete.
  for (int i = 0; i < 200 && received.size() < bytes.size(); ++i) {
    received = programmer.bytes_received();
    if (received.size() < bytes.size()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(received, bytes);
  kv::serial::serial_done_port(7);
  ::unsetenv("KV_SERIAL_DEVICE_7");
}

// A serial programmer that does not identify itself is reset before the
// version is read; one that does is left alone.
TEST_F(SerialWrappers, TheProgrammerLinkResetResetsOnlyAProgrammerThatDoesNotIdentify) {
  struct Case {
    const char* identification;
    int resets;
  };
  // The first text identifies the expected programmer and needs no reset; the second does not and
  // needs exactly one.
  const Case cases[] = {{"Kelvane Halberd-12 emulated programmer", 0}, {"Some other device", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.identification);
    kvemu::sap::ProgrammerConfig config;
    config.identification = c.identification;
    config.firmware_version = "4.12";
    config.silent_requests_after_reset = 0;
    kvemu::sap::ProgrammerModel model{config};
    kvemu::sap::SerialProgrammer programmer{model};
    ::setenv("KV_SERIAL_DEVICE_7", programmer.device_path().c_str(), 1);
    ASSERT_TRUE(kv::set_support_folder_override(KV_SERIALCM2_DIR));
    ASSERT_EQ(kv::sap::open_serial_sap(7), kv::sap::kSapDone);
    kv::sap::set_sap_timeout(1500);
    // Saving must follow setting, so that 1500 is the value restored after the reset.
    kv::sap::save_sap_timeout();
    // Clears the revisions, so that 4 and 12 can come only from the "4.12" read in this pass and
    // not from the case before.
    kv::probe::set_interface_revisions(0, 0);
    const std::int64_t start = sandbox.clock.now();
    // Capturing starts after the port is open, so only lines logged by the reset call are
    // searched.
    kv::testing::CapturingLogSink log;
    kv::prog::RESET_HALBERDPRO();
    EXPECT_EQ(model.resets(), c.resets);
    const auto& lines = log.lines();
    // Only the end of the line is compared, which leaves room for a prefix in the log.
    EXPECT_EQ(std::any_of(lines.begin(), lines.end(),
                          [](const std::string& line) { return line.ends_with("RESETDEVICE Called"); }),
              c.resets == 1);
    // The clock counts microseconds, so 5'500'000 is 5.5 s. The comparison works both ways:
    // without a reset, less than that must have passed.
    EXPECT_EQ(sandbox.clock.now() - start >= 5'500'000, c.resets == 1)
        << "the reset gives the programmer 5.5 s";
    EXPECT_EQ(kv::probe::interface_major_rev(), 4);
    EXPECT_EQ(kv::probe::interface_minor_rev(), 12);
    EXPECT_EQ(kv::sap::get_sap_timeout(), 1500u) << "the saved time-out is back";
    // The model and the emulator end with this pass, and the next one brings its own device path,
    // so the port must be closed here.
    kv::sap::close_sap_port();
    ::unsetenv("KV_SERIAL_DEVICE_7");
  }
}

}  // namespace

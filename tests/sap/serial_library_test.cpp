// Loading and binding of kelvane_serialcm2.so.
#include <gtest/gtest.h>

#include "kv/host_settings.h"
#include "kv/sap/sapinterface.h"
#include "kv/serial/serial_library.h"
#include "kv/testing/capture_log.h"
#include "kv/testing/temp_dir.h"
#include "sap_fixture.h"

namespace kvtest {
namespace {

TEST_F(SapTest, EntriesAreBoundInTheLibrarysTableOrder) {
  const std::vector<std::string> expected = {"InitPort",
                                             "InitPortDontSetDTRRTS",
                                             "DonePort",
                                             "InitTracing",
                                             "DumpTrace",
                                             "Getchar",
                                             "GetCharTimeout",
                                             "GetStringTimeout",
                                             "Putstring",
                                             "dump_encode_file",
                                             "addtraceentry",
                                             "AddTracestring",
                                             "AddTracestringtime",
                                             "Putchar",
                                             "kdelay",
                                             "delay",
                                             "Waitdelay",
                                             "change_baud_rate",
                                             "transmitter_empty",
                                             "charready",
                                             "flushinbuffer",
                                             "flushoutbuffer",
                                             "bufferflush",
                                             "DrainoutBuffer",
                                             "Sendbreak",
                                             "Setrts",
                                             "Setdtr",
                                             "checkdsr",
                                             "checkdtr",
                                             "checkrts",
                                             "checklinebreak",
                                             "getlineerror",
                                             "GetBlockTimeout",
                                             "IsComPortOpen",
                                             "DoProcessCommunications",
                                             "wait_for_output_done",
                                             "CheckTE",
                                             "receiver_empty",
                                             "checkcts",
                                             "putBlock",
                                             "get_comport_baud",
                                             "get_comport_tracing",
                                             "get_comport_outbuffused",
                                             "get_comport_stopbits",
                                             "get_comport_comnumber",
                                             "set_comport_stopbits",
                                             "is_com_component_created",
                                             "set_comdelay",
                                             "set_comdelayenter",
                                             "set_board_response_multiply",
                                             "breakdetected",
                                             "comtrace",
                                             "AsyncStatus",
                                             "clear_asyncstatus",
                                             "set_asyncstatus",
                                             "board_response_multiply",
                                             "Setbreak",
                                             "delay_in_microseconds_with_async"};
  EXPECT_EQ(kv::serial::serial_entry_names(), expected);
  ASSERT_TRUE(kv::set_support_folder_override(KV_SERIALCM2_DIR));
  EXPECT_TRUE(kv::serial::load_serial_library());
}

TEST_F(SapTest, LibraryLackingOneEntryCountsAsNotLoadedAndIsNotTriedAgain) {
  ASSERT_TRUE(kv::set_support_folder_override(KV_SERIALCM2_WITHOUT_COMTRACE_DIR));
  kv::testing::CapturingLogSink log;
  EXPECT_EQ(kv::sap::open_serial_sap(1), kv::sap::kSapNotIdentified);
  EXPECT_EQ(kv::sap::open_serial_sap(1), kv::sap::kSapNotIdentified);
  EXPECT_FALSE(kv::serial::serial_library_loaded());
  int missing = 0;
  for (const std::string& line : log.lines())
    missing += line.find("FUNCTION NOT FOUND : comtrace") != std::string::npos;
  EXPECT_EQ(missing, 1);
}

TEST_F(SapTest, WithoutTheLibraryNothingArrivesAndNothingWaits) {
  kv::testing::TempDir empty;
  ASSERT_TRUE(kv::set_support_folder_override(empty.path()));
  EXPECT_FALSE(kv::serial::load_serial_library());
  EXPECT_FALSE(kv::serial::serial_char_ready(1));
  EXPECT_TRUE(kv::serial::serial_transmitter_empty());
  EXPECT_FALSE(kv::serial::serial_port_open());
  std::uint8_t c = 0x77;
  kv::serial::serial_get_char_timeout(c, 1);
  EXPECT_EQ(c, 0x77);
  EXPECT_EQ(kv::serial::serial_async_status(), 0);
}

TEST_F(SapTest, FinishedLibraryIsNotLoadedAgain) {
  ASSERT_TRUE(kv::set_support_folder_override(KV_SERIALCM2_DIR));
  ASSERT_TRUE(kv::serial::load_serial_library());
  kv::serial::finish_serial_library();
  EXPECT_FALSE(kv::serial::serial_library_loaded());
  EXPECT_FALSE(kv::serial::load_serial_library());
}

}  // namespace
}  // namespace kvtest

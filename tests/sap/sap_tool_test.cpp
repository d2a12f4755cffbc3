// The kvsap program end to end: on loopback with a given address, by
// discovery inside a network namespace pair, and over a serial line.
#include <gtest/gtest.h>

#include <string>

#include "kvemu/sap/serial_programmer.h"
#include "kvemu/sap/udp_programmer.h"
#include "netns/child_process.h"
#include "netns/netns_pair.h"

namespace kvtest {
namespace {

const std::vector<std::string> kReport = {
    "Identification: Kelvane Halberd-12 emulated programmer",
    "Firmware version: Firmware 7.42 (emulator)",
    "Duration 10: 01d02h",
    "Duration 11: 01w02d",
    "MAC address: 02:4B:56:00:1A:F3",
    "Device words: 00000000 00000000 00000000 0000BEEF 00000000 00000000 00000000 00000000 00000000 00000000 "
    "00000000 00000000 00000000 00000000 00000000 00000001",
};

void expect_report(const std::string& output) {
  for (const std::string& line : kReport)
    EXPECT_NE(output.find(line + "\n"), std::string::npos) << line << "\nin:\n" << output;
}

kvemu::sap::ProgrammerConfig config_with_words() {
  kvemu::sap::ProgrammerConfig config;
  config.words[3] = 0xBEEF;
  config.words[15] = 1;
  return config;
}

TEST(KvsapTool, OpensAGivenAddressAndShowsTheProgrammer) {
  kvemu::sap::ProgrammerModel model(config_with_words());
  kvemu::sap::UdpProgrammer server(model);
  std::string output;
  ASSERT_EQ(run_program({KVSAP_TOOL, "--ip=127.0.0.1", "--port=" + std::to_string(server.port())}, &output),
            0)
      << output;
  EXPECT_NE(output.find("Opened 127.0.0.1 port " + std::to_string(server.port())), std::string::npos)
      << output;
  expect_report(output);
}

TEST(KvsapTool, DiscoversOnLoopbackWhenTheQueryGoesThere) {
  kvemu::sap::ProgrammerConfig config = config_with_words();
  config.device_name = "Loopback-Halberd";
  kvemu::sap::ProgrammerModel model(config);
  kvemu::sap::UdpProgrammer server(model);
  std::string output;
  ASSERT_EQ(
      run_program({KVSAP_TOOL, "--discover=127.0.0.1", "--port=" + std::to_string(server.port())}, &output),
      0)
      << output;
  EXPECT_NE(output.find("Programmers found: 1\n  1: Loopback-Halberd at 127.0.0.1, type 12\n"),
            std::string::npos)
      << output;
  expect_report(output);
}

TEST(KvsapTool, FindsNothingWhereNoProgrammerAnswers) {
  std::string output;
  EXPECT_EQ(run_program({KVSAP_TOOL, "--discover=127.0.0.1", "--port=9"}, &output), 1);
  EXPECT_NE(output.find("Programmers found: 0"), std::string::npos) << output;
}

TEST(KvsapTool, DiscoversByBroadcastInANetworkNamespace) {
  if (std::string reason = NetnsPair::unavailable_reason(); !reason.empty()) GTEST_SKIP() << reason;
  NetnsPair pair;
  ChildProcess emulator(
      NetnsPair::inside(pair.b(), {KVSAP_EMULATOR, "--listen=0.0.0.0:8738", "--name=Netns-Halberd"}));
  ASSERT_TRUE(emulator.wait_for_line_containing("READY", 10000));
  std::string output;
  ASSERT_EQ(run_program(NetnsPair::inside(pair.a(), {KVSAP_TOOL}), &output), 0) << output;
  EXPECT_NE(output.find("Programmers found: 1\n  1: Netns-Halberd at 192.0.2.2, type 12\n"),
            std::string::npos)
      << output;
  EXPECT_NE(output.find("Opened 192.0.2.2 port 8738\n"), std::string::npos) << output;
  EXPECT_NE(output.find("Identification: Kelvane Halberd-12 emulated programmer\n"), std::string::npos)
      << output;
  EXPECT_NE(output.find("MAC address: 02:4B:56:00:1A:F3\n"), std::string::npos) << output;
}

TEST(KvsapTool, OpensASerialPortThroughTheSerialLibrary) {
  kvemu::sap::ProgrammerModel model(config_with_words());
  kvemu::sap::SerialProgrammer programmer(model);
  ::setenv("KV_SERIAL_DEVICE_4", programmer.device_path().c_str(), 1);
  std::string output;
  const int rc =
      run_program({KVSAP_TOOL, "--serial=4", std::string("--support-folder=") + KV_SERIALCM2_DIR}, &output);
  ::unsetenv("KV_SERIAL_DEVICE_4");
  ASSERT_EQ(rc, 0) << output;
  EXPECT_NE(output.find("Opened serial port 4\n"), std::string::npos) << output;
  expect_report(output);
}

}  // namespace
}  // namespace kvtest

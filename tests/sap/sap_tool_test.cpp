// The kvsap program end to end: on loopback with a given address, by
// discovery inside a network namespace pair, and over a serial line.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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

// Each refusal names the option and its value, before any network use.
TEST(KvsapTool, NumbersAndAddressesAreCheckedToTheirEndAndTheRefusalNamesTheOption) {
  std::vector<std::pair<std::string, std::string>> cases{
      {"--port=21x", "a number from 1 to 65535"},     {"--port=", "a number from 1 to 65535"},
      {"--port=0", "a number from 1 to 65535"},       {"--port=65536", "a number from 1 to 65535"},
      {"--port= 21", "a number from 1 to 65535"},     {"--serial=4x", "a number from 1 to 255"},
      {"--serial=-1", "a number from 1 to 255"},      {"--timeout=1e3", "a number from 1 to 600000"},
      {"--timeout=0", "a number from 1 to 600000"},
  };
  for (const char* option : {"--ip=", "--discover=", "--bind="})
    for (const char* address : {"127.0.0.1x", "1.2.3.4.5", "", "1.2.3", "256.1.1.1", "1..2.3"})
      cases.emplace_back(std::string(option) + address, "a dotted IPv4 address");
  for (const auto& [option, wanted] : cases) {
    std::string output;
    EXPECT_EQ(run_program({KVSAP_TOOL, option}, &output), 2) << option;
    EXPECT_NE(output.find("kvsap: " + option + " refused: " + wanted), std::string::npos)
        << option << "\n" << output;
    EXPECT_NE(output.find("usage: kvsap"), std::string::npos) << option << "\n" << output;
    EXPECT_EQ(output.find("Programmers found"), std::string::npos) << "no query went out";
  }
}

TEST(KvsapTool, ARefusedSupportFolderEndsTheRunBeforeAnyQuery) {
  std::string output;
  EXPECT_EQ(run_program({KVSAP_TOOL, "--support-folder=relative/folder", "--discover=127.0.0.1", "--port=9"},
                        &output),
            1);
  EXPECT_NE(output.find("kvsap: support folder relative/folder refused"), std::string::npos) << output;
  EXPECT_EQ(output.find("Programmers found"), std::string::npos) << output;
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

// A session asks seven requests: the open's own (identification over the
// network, the status byte over the serial line), then six queries.
constexpr int kSessionRequests = 7;
constexpr int kQueries = kSessionRequests - 1;
constexpr int kQueryTimeoutMs = 100;

struct LostProgrammer {
  bool serial;
  std::string fault;  // "kill" or "stop"
  int at;             // the request at which the programmer goes
};

struct SessionOutcome {
  int exit_code = -1;
  std::string output;
  std::chrono::milliseconds took{};
};

int count_of(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// kvsap against an emulator process that ends or stops itself at one request.
SessionOutcome run_session(const LostProgrammer& lost, int serial_number) {
  ChildProcess emulator({KVSAP_EMULATOR, lost.serial ? "--serial" : "--listen=127.0.0.1:0",
                         "--" + lost.fault + "-at=" + std::to_string(lost.at)});
  const std::optional<std::string> ready = emulator.wait_for_line_containing("READY ", 10000);
  if (!ready) return {};
  const std::string where = ready->substr(ready->find("READY ") + 6);
  const std::string timeout = "--timeout=" + std::to_string(kQueryTimeoutMs);
  std::vector<std::string> argv;
  if (lost.serial) {
    argv = {"/usr/bin/env",
            "KV_SERIAL_DEVICE_" + std::to_string(serial_number) + "=" + where,
            KVSAP_TOOL,
            "--serial=" + std::to_string(serial_number),
            std::string("--support-folder=") + KV_SERIALCM2_DIR,
            timeout};
  } else {
    argv = {KVSAP_TOOL, "--ip=127.0.0.1", "--port=" + where, timeout};
  }
  SessionOutcome outcome;
  const auto start = std::chrono::steady_clock::now();
  outcome.exit_code = run_program(argv, &outcome.output, 30000);
  outcome.took =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  return outcome;
}

// Every query that finds the programmer gone fails on its own time-out and
// says so; the session ends with exit status 1.
TEST(KvsapTool, ProgrammerKilledOrStoppedAtAnyRequestMakesEachLaterQueryFail) {
  std::vector<LostProgrammer> cases;
  for (bool serial : {false, true})
    for (const char* fault : {"kill", "stop"})
      for (int at = 1; at <= kSessionRequests; ++at) cases.push_back({serial, fault, at});
  std::vector<std::future<SessionOutcome>> runs;
  for (std::size_t i = 0; i < cases.size(); ++i)
    runs.push_back(std::async(std::launch::async, run_session, cases[i], static_cast<int>(i + 1)));

  for (std::size_t i = 0; i < cases.size(); ++i) {
    const LostProgrammer& lost = cases[i];
    const SessionOutcome outcome = runs[i].get();
    SCOPED_TRACE((lost.serial ? "serial, " : "network, ") + lost.fault + " at request " +
                 std::to_string(lost.at) + "\n" + outcome.output);
    EXPECT_EQ(outcome.exit_code, 1);
    const int failed = count_of(outcome.output, ": no answer: 10 (Failed to establish communication.)\n");
    if (lost.at == 1) {
      // The serial open gives a programmer that does not answer its start-up time first.
      EXPECT_NE(outcome.output.find(lost.serial ? "Open failed: 16 (Serial device is not present.)"
                                                : "Open failed: 11 (The IP number specified was not found on "
                                                  "the network.)"),
                std::string::npos);
      EXPECT_EQ(failed, 0);
      continue;
    }
    const int lost_queries = kSessionRequests - lost.at + 1;
    EXPECT_EQ(failed, lost_queries);
    EXPECT_EQ(count_of(outcome.output, "kvsap: "), lost_queries) << "one error line per failed query";
    EXPECT_EQ(count_of(outcome.output, "Identification: Kelvane Halberd-12"), lost.at > 2 ? 1 : 0);
    EXPECT_LT(outcome.took, std::chrono::milliseconds(500 + kQueries * (kQueryTimeoutMs + 400)));
  }
}

}  // namespace
}  // namespace kvtest

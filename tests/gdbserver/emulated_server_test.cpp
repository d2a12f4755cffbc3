// The real program on its own, as a user starts it: the stand-in libusb and
// a scripted Cortex-M4 probe in its support folder, reached through the
// session library, the debug library and the probe protocol. It connects,
// idles, and the stop signals end it with their exit codes; gdb's load
// programs its flash.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <random>
#include <regex>

#include "command_output.h"
#include "kv/testing/temp_dir.h"
#include "kv/trace_log.h"
#include "kvemu/libusb_standin.h"
#include "kvemu/scripted_usb_devices.h"
#include "kvfw/firmware.h"
#include "raw_rsp_client.h"
#include "server_process.h"

namespace kv::gdbserver::testing {
namespace {

constexpr int kConnectTimeoutMs = 60000;
constexpr const char* kNotice = "Kelvane session library. Copyright (c) Kelvane. All rights reserved.";

// True while `signal` waits to be delivered to `pid` (or the process is gone).
bool signal_pending(pid_t pid, int signal) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  if (!status) return true;
  const unsigned long long bit = 1ull << (signal - 1);
  for (std::string line; std::getline(status, line);) {
    if (!line.starts_with("SigPnd:") && !line.starts_with("ShdPnd:")) continue;
    if (std::stoull(line.substr(7), nullptr, 16) & bit) return true;
  }
  return false;
}

class EmulatedServer : public ::testing::Test {
 protected:
  EmulatedServer() {
    kvemu::LibusbStandin::place(support);
    std::ofstream(support + kvemu::kScriptedUsbDevicesFile)
        << "model=" << kvemu::kUsbProbeM4Model << " firmware=" << KVFW_M4_BIN << "\n";
  }

  // Started and connected; the console shows the connection.
  void start(const std::vector<std::string>& more_arguments = {}) {
    std::vector<std::string> arguments{"-startserver", "-device=Kvtest_K4_M4_test", "-interface=USBTETHRA",
                                       "-port=USB1", own_server_port()};
    arguments.insert(arguments.end(), more_arguments.begin(), more_arguments.end());
    server.emplace(program, arguments, dir.file("console.txt"));
    ASSERT_TRUE(server->wait_for_output("API version is 101\n", kConnectTimeoutMs)) << server->output();
  }
  // Sent and delivered, so that a second signal is not merged into it.
  void deliver(int signal) {
    ASSERT_EQ(::kill(server->pid(), signal), 0);
    while (signal_pending(server->pid(), signal) && !server->ended()) ::usleep(100);
  }

  kv::testing::TempDir dir;
  const std::string support = dir.file("server/dbgplug/Kelvane/");
  std::string program = copy_program_folder(KV_GDBSERVER, dir.file("server"));
  std::optional<ServerProcess> server;
};

TEST_F(EmulatedServer, ConnectsIdlesAndEndsGracefullyOnCtrlC) {
  ASSERT_NO_FATAL_FAILURE(start());
  const std::string connected = server->output();
  for (const char* line : {"Device selected is Kvtest_K4_M4_test",
                           "User Specified Hardware Selection : Interface=USBTETHRA and Port=USB1",
                           "Connecting to target.", "API version is 101"})
    EXPECT_TRUE(holds_line(connected, line)) << line << "\n" << connected;
  EXPECT_NE(connected.find("\n\n" + std::string(kNotice) + "\nAPI version is 101\n"), std::string::npos)
      << connected;
  EXPECT_EQ(connected.find("Target Disconnected."), std::string::npos);

  deliver(SIGINT);
  EXPECT_EQ(server->wait(), 0);
  const std::string output = kv::testing::read_file(dir.file("console.txt"));
  const std::size_t ctrl_c = output.find("CTRL-C Pressed. Terminating Gracefully...\n");
  ASSERT_NE(ctrl_c, std::string::npos) << output;
  EXPECT_NE(output.find("Target Disconnected.\n", ctrl_c), std::string::npos) << output;
}

// The session library opens its own log only inside init_interface; what it
// logs before goes to the sink the server hands it first, so the server's
// debug file shows the settings arrive before the connection starts.
TEST_F(EmulatedServer, HandsTheSettingsToTheSessionLibraryBeforeItsInitInterface) {
  ASSERT_NO_FATAL_FAILURE(start({"-outputdebugfile", "-programmingtype=2"}));
  deliver(SIGINT);
  EXPECT_EQ(server->wait(), 0);
  const std::string log = kv::unscramble_log(kv::testing::read_file(dir.file("server/gdbserverdebug.out")));
  std::size_t at = 0;
  for (const char* feature : {"400E4325", "400E4336", "77000201", "77000202"}) {
    SCOPED_TRACE(feature);
    at = log.find(std::string("SPECIAL FEATURES: featurenum = ") + feature, at);
    ASSERT_NE(at, std::string::npos) << log;
  }
  // The library asks for settings only through the callback record that init_interface brings.
  EXPECT_EQ(log.rfind("CALLBACK_READ_CONFIG_DATA(", at), std::string::npos) << log;
  EXPECT_NE(log.find("Init_Interface Successful tgt_coremode = 10", at), std::string::npos) << log;
}

TEST_F(EmulatedServer, ASecondStopSignalBeforeTheEndForcesTheHalt) {
  const struct {
    int second;
    const char* line;
  } cases[] = {
      {SIGINT, "CTRL-C Pressed Again. Forcing Halt."},
      {SIGTERM, "Kelvane GDB Server Terminating via SIGTERM. Forcing Halt."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    ASSERT_NO_FATAL_FAILURE(start());
    deliver(SIGINT);
    deliver(c.second);
    EXPECT_EQ(server->wait(), 99);
    EXPECT_TRUE(holds_line(kv::testing::read_file(dir.file("console.txt")), c.line));
  }
}

#ifdef KV_GDB
long count_of(const std::string& text, const std::regex& pattern) {
  return std::distance(std::sregex_iterator(text.begin(), text.end(), pattern), std::sregex_iterator());
}
long lines_matching(const std::string& text, const std::string& pattern) {
  const std::vector<std::string> lines = kv::elf::testing::lines_of(text);
  const std::regex line(pattern);
  return std::count_if(lines.begin(), lines.end(),
                       [&](const std::string& l) { return std::regex_match(l, line); });
}

// gdb's load goes through the vFlash packets into one download of the
// session library, which programs the erased flash through the programming
// library and the device's flash algorithm.
TEST_F(EmulatedServer, GdbLoadProgramsTheErasedFlashThroughOneDownload) {
  std::ofstream(support + kvemu::kScriptedUsbDevicesFile) << "model=" << kvemu::kUsbProbeM4Model << "\n";
  ASSERT_NO_FATAL_FAILURE(start({"-outputdebugfile"}));
  const std::string image = kv::testing::read_file(KVFW_M4_BIN);
  const std::string dump = dir.file("flash.bin");
  const std::string port = own_server_port().substr(own_server_port().find('=') + 1);
  std::string command = std::string(KV_GDB) + " -batch -nx " + KVFW_M4_ELF +
                        " -ex 'set remotetimeout 10' -ex 'target extended-remote :" + port + "'" +
                        " -ex 'set debug remote 1' -ex load -ex 'set debug remote 0' -ex 'monitor reset'" +
                        " -ex 'break main' -ex continue -ex 'dump binary memory " + dump + " 0 " +
                        std::to_string(image.size()) + "' -ex kill 2>&1";
  const std::string out = kv::elf::testing::command_output(command);
  SCOPED_TRACE(out);
  const long packets = count_of(out, std::regex(R"(Sending packet: \$vFlashWrite:)"));
  EXPECT_GE(packets, 1);
  EXPECT_TRUE(std::regex_search(out, std::regex(R"(\nBreakpoint 1, main \(\) at )")));
  EXPECT_EQ(kv::testing::read_file(dump), image);

  deliver(SIGINT);
  EXPECT_EQ(server->wait(), 0);
  const std::string console = server->output();
  SCOPED_TRACE(console);
  EXPECT_EQ(lines_matching(console, "CMD>Flash Write Queuing Begin"), 1);
  EXPECT_EQ(lines_matching(console, R"(CMD>Queuing Write Flash @[0-9a-fA-F]+ \(\d+ bytes\))"), packets);
  EXPECT_EQ(lines_matching(console, R"(CMD>Flash Write Queuing End - Start Flash programming \()" +
                                        std::to_string(image.size()) + R"( bytes\))"),
            1);
}

// A user's session: the program runs and leaves RAM as it likes (here 64 KiB
// of random bytes over all of it), and the next load still programs the
// flash and the program starts again.
TEST_F(EmulatedServer, GdbLoadsAgainAfterTheProgramAndTheUserFilledTheRam) {
  std::ofstream(support + kvemu::kScriptedUsbDevicesFile) << "model=" << kvemu::kUsbProbeM4Model << "\n";
  ASSERT_NO_FATAL_FAILURE(start());
  const std::string image = kv::testing::read_file(KVFW_M4_BIN);
  const std::string random_ram = dir.file("ram.bin");
  {
    std::mt19937 random(91);
    std::string bytes(64 * 1024, '\0');
    for (char& b : bytes) b = static_cast<char>(random());
    std::ofstream(random_ram, std::ios::binary) << bytes;
  }
  const std::string dump = dir.file("flash.bin");
  const std::string port = own_server_port().substr(own_server_port().find('=') + 1);
  const std::string command = std::string(KV_GDB) + " -batch -nx " + KVFW_M4_ELF +
                              " -ex 'set remotetimeout 10' -ex 'target extended-remote :" + port + "'" +
                              " -ex load -ex 'monitor reset' -ex 'break main' -ex continue" +
                              " -ex 'restore " + random_ram + " binary 0x20000000' -ex load" +
                              " -ex 'monitor reset' -ex continue -ex 'dump binary memory " + dump + " 0 " +
                              std::to_string(image.size()) + "' -ex kill 2>&1";
  const std::string out = kv::elf::testing::command_output(command);
  SCOPED_TRACE(out);
  EXPECT_EQ(count_of(out, std::regex(R"(\nBreakpoint 1, main \(\) at )")), 2);
  EXPECT_EQ(count_of(out, std::regex(R"(\nTransfer rate: )")), 2) << "both loads finished";
  EXPECT_EQ(kv::testing::read_file(dump), image);
  deliver(SIGINT);
  EXPECT_EQ(server->wait(), 0);
}

// gdb refuses bytes outside its memory map, so the packets go out raw: half
// of them lie past the end of flash, and none may be lost quietly.
TEST_F(EmulatedServer, ALoadPastTheEndOfFlashFailsAtVFlashDoneAndTheServerExitsWithOne) {
  std::ofstream(support + kvemu::kScriptedUsbDevicesFile) << "model=" << kvemu::kUsbProbeM4Model << "\n";
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_TRUE(server->wait_for_output("All Servers Running", kConnectTimeoutMs)) << server->output();
  const std::string port = own_server_port().substr(own_server_port().find('=') + 1);
  RawRspClient client(static_cast<std::uint16_t>(std::stoi(port)));
  ASSERT_TRUE(client.connected());
  const auto exchange = [&](const std::string& payload) {
    client.send(RawRspClient::packet(payload));
    const std::string reply = client.receive_frames(1, kConnectTimeoutMs);
    client.send("+");
    return reply;
  };
  EXPECT_EQ(exchange("vFlashErase:3ff00,200"), "+" + RawRspClient::packet("OK"));
  EXPECT_EQ(exchange("vFlashWrite:3ff00:" + std::string(512, '\x3c')), "+" + RawRspClient::packet("OK"));
  EXPECT_EQ(exchange("vFlashDone"), "+" + RawRspClient::packet("E03"));
  EXPECT_EQ(server->wait(), 1);
  const std::string console = server->output();
  SCOPED_TRACE(console);
  EXPECT_EQ(
      lines_matching(
          console,
          R"(.*Error - bytes outside every RAM range and flash module: 256, the first at \$00040000\..*)"),
      1);
  EXPECT_EQ(lines_matching(console, ".*Programmed\\..*"), 0);
}
#endif

}  // namespace
}  // namespace kv::gdbserver::testing

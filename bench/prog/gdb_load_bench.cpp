// gdb-multiarch's load of 256 KiB into the emulated M4's flash against its
// restore of 64 KiB into RAM, through the GDB server as a user starts it (the
// stand-in libusb's scripted M4 behind the session library, the debug and the
// programming library), on the real clock. The load's fixed cost (reset,
// algorithm start, CRC check, erase) is the time of a load of 1 KiB. A
// timing driver, not a test of the suite.
#include <gtest/gtest.h>

#include <signal.h>
#include <cstdio>
#include <fstream>
#include <optional>
#include <random>
#include <regex>

#include "command_output.h"
#include "kv/testing/temp_dir.h"
#include "kvemu/libusb_standin.h"
#include "kvemu/scripted_usb_devices.h"
#include "server_process.h"

namespace kv::gdbserver::testing {
namespace {

constexpr std::uint32_t kImageBytes = 256 * 1024;
constexpr std::uint32_t kSmallImageBytes = 1024;
constexpr std::uint32_t kRamBytes = 64 * 1024;
constexpr int kRounds = 3;
constexpr double kTargetRatio = 0.25;

class GdbLoadBench : public ::testing::Test {
 protected:
  GdbLoadBench() {
    kvemu::LibusbStandin::place(support);
    std::ofstream(support + kvemu::kScriptedUsbDevicesFile) << "model=" << kvemu::kUsbProbeM4Model << "\n";
  }

  // `count` random bytes; as an ELF for the flash at 0 when `elf`.
  std::string random_file(const std::string& name, std::uint32_t count, unsigned seed, bool elf) {
    std::mt19937 random(seed);
    std::string bytes(count, '\0');
    for (char& b : bytes) b = static_cast<char>(random());
    const std::string binary = dir.file(name + ".bin");
    std::ofstream(binary, std::ios::binary) << bytes;
    if (!elf) return binary;
    const std::string image = dir.file(name + ".elf");
    const std::string command = std::string(KV_OBJCOPY) +
                                " -I binary -O elf32-littlearm -B arm "
                                "--rename-section .data=.text,alloc,load,readonly,code,contents " +
                                binary + " " + image + " 2>&1";
    EXPECT_EQ(kv::elf::testing::command_output(command), "") << command;
    return image;
  }

  kv::testing::TempDir dir;
  const std::string support = dir.file("server/dbgplug/Kelvane/");
  std::string program = copy_program_folder(KV_GDBSERVER, dir.file("server"));
};

double seconds_of(const std::string& out, const std::string& label) {
  const std::regex pattern(label + R"( ([0-9.]+) s)");
  std::smatch match;
  return std::regex_search(out, match, pattern) ? std::stod(match[1]) : 1e9;
}

TEST_F(GdbLoadBench, LoadIntoFlashAgainstRestoreIntoRam) {
  ServerProcess server(
      program,
      {"-startserver", "-device=Kvtest_K4_M4_test", "-interface=USBTETHRA", "-port=USB1", own_server_port()},
      dir.file("console.txt"));
  ASSERT_TRUE(server.wait_for_output("API version is 101\n", 60000)) << server.output();
  const std::string port = own_server_port().substr(own_server_port().find('=') + 1);
  const std::string ram = random_file("ram", kRamBytes, 7, false);
  std::string command = std::string(KV_GDB) +
                        " -batch -nx -ex 'set remotetimeout 20' -ex 'target extended-remote :" + port +
                        "' -ex 'python import time'";
  // Python's clock around each command; each load a new image, so no CRC check finds it in flash.
  const auto timed = [&](const std::string& label, const std::string& gdb_command) {
    command += " -ex 'python t = time.monotonic()' -ex '" + gdb_command + "' -ex 'python print(\"" + label +
               " %.6f s\" % (time.monotonic() - t))'";
  };
  for (int round = 0; round < kRounds; ++round) {
    const std::string k = std::to_string(round);
    timed("restore" + k, "restore " + ram + " binary 0x20000000");
    timed("load" + k, "load " + random_file("image" + k, kImageBytes, 100 + round, true));
    timed("small" + k, "load " + random_file("small" + k, kSmallImageBytes, 200 + round, true));
  }
  command += " -ex kill 2>&1";
  const std::string out = kv::elf::testing::command_output(command);
  double restore = 1e9, load = 1e9, fixed = 1e9;
  for (int round = 0; round < kRounds; ++round) {
    const std::string k = std::to_string(round);
    restore = std::min(restore, seconds_of(out, "restore" + k));
    load = std::min(load, seconds_of(out, "load" + k));
    fixed = std::min(fixed, seconds_of(out, "small" + k));
  }
  ASSERT_LT(load, 1e9) << out;
  const double restore_rate = kRamBytes / 1024.0 / restore;
  const double load_rate = kImageBytes / 1024.0 / load;
  std::printf(
      "through the GDB server, the fastest of %d runs each (KB/s as gdb counts them, KiB per second)\n",
      kRounds);
  std::printf("  restore of %3u KiB to RAM     %8.1f ms  %8.1f KB/s\n", kRamBytes / 1024, restore * 1e3,
              restore_rate);
  std::printf("  load of %3u KiB into flash    %8.1f ms  %8.1f KB/s\n", kImageBytes / 1024, load * 1e3,
              load_rate);
  std::printf("  fixed cost of a load (1 KiB)  %8.1f ms\n", fixed * 1e3);
  std::printf("  load without its fixed cost   %8.1f ms  %8.1f KB/s\n", (load - fixed) * 1e3,
              kImageBytes / 1024.0 / (load - fixed));
  const double ratio = load_rate / restore_rate;
  std::printf("load rate / restore rate %.3f (target at least %.2f)\n", ratio, kTargetRatio);
  ::kill(server.pid(), SIGINT);
  server.wait();
}

}  // namespace
}  // namespace kv::gdbserver::testing

// The deliverable started by a host as the GDB server starts it: the
// settings name the emulated Cortex-M4's device in debug mode, the real
// libdebugcore is loaded from the support folder and reaches the core
// running kvfw_m4 through the stand-in libusb beside it.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "emulated_m4_probe.h"
#include "kvemu/libusb_standin.h"
#include "kvfw/firmware.h"
#include "sessionlib_host.h"

namespace kv::session {
namespace {

using testing::kArmDuv;
using testing::kHostDevice;

// The core runs this far before the probe is plugged in, so that the session meets firmware whose
// start-up is done.
constexpr std::uint64_t kStartUpInstructions = 20000;
constexpr std::uint32_t kPcRegister = 15;
constexpr std::uint32_t kStopped = 3;
constexpr std::uint32_t kSetHostApiLevel = 0x400E4325;
constexpr std::uint32_t kSetNoDelay = 0x400E4336;

using SpecialFeatures = std::uint8_t(std::uint32_t, std::uint8_t, void*);

// Always eight digits with leading zeros, the form in which the memory display prints addresses:
// 0x1A becomes 0000001A.
std::string hex_of(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(value));
  return text;
}

class SessionLibraryStart : public ::testing::Test, public testing::SessionLibraryHost {
 protected:
  SessionLibraryStart() : usb(support_folder()) {
    // Done before the session exists, because the first test reads a variable that start-up has to
    // fill.
    probe.core().run_for(kStartUpInstructions);
    probe.plug(usb.registry());
    // DUV alone is enough here: these tests download nothing, so no programming library or
    // algorithm is named.
    describe_device("DUV=kvm4\n");
    std::filesystem::copy_file(KV_DEBUGCORE, support_folder() + "eclipse_kvm4.so");
    sandbox.host.set_setting("KVDEBUG", "CURRENTDEVICE", kHostDevice);
    sandbox.host.set_setting("STARTUP", "USE_SWD", "1");
    // The library below needs the host's folder to find the stand-in libusb.
    std::uint32_t level = 2;
    std::uint32_t no_delay = 1;
    bind<SpecialFeatures>("special_features")(kSetHostApiLevel, 1, &level);
    bind<SpecialFeatures>("special_features")(kSetNoDelay, 1, &no_delay);
  }

  // Polls up to 1000 times until the state is kStopped. A state of 9 is skipped, so the result is
  // the last other state seen, or 9 if there was none; for the answers 9, 9, 3 it polls three
  // times and returns 3. The bound keeps a core that never stops from hanging the test.
  std::uint32_t poll_until_stopped() {
    auto get_target_state = bind<std::uint32_t()>("get_target_state");
    std::vector<std::uint32_t> states;
    for (int poll = 0; poll < 1000 && (states.empty() || states.back() != kStopped); ++poll) {
      const std::uint32_t state = get_target_state();
      if (state != 9) states.push_back(state);
    }
    return states.empty() ? 9 : states.back();
  }

  kvemu::LibusbStandin usb;
  kv::testing::EmulatedM4Probe probe;
};

TEST_F(SessionLibraryStart, DebugsTheEmulatedCoreThroughTheExportsAndClosesTwice) {
  auto init_interface = bind<std::uint8_t(callback_struct_type*, std::uint32_t)>("init_interface");
  auto close_interface = bind<std::uint8_t()>("close_interface");
  auto read_bytes =
      bind<std::uint32_t(std::uint32_t, std::uint8_t*, std::uint32_t, std::uint32_t*)>("read_bytes");
  auto get_register = bind<std::uint8_t(std::uint32_t, std::uint32_t*)>("get_register");
  auto set_breakpoint = bind<std::uint8_t(std::uint32_t)>("set_breakpoint");
  auto target_resume = bind<std::uint8_t()>("target_resume");

  ASSERT_EQ(init_interface(records.callbacks(), kArmDuv), 1);
  EXPECT_TRUE(host_said("Mode is In-Circuit Debug."));
  EXPECT_TRUE(host_said(std::string("Device is ") + kHostDevice));

  std::array<std::uint8_t, 4> bytes{};
  std::uint32_t done = 0;
  ASSERT_EQ(read_bytes(KVFW_M4_INITIALISED, bytes.data(), 4, &done), 0u);
  EXPECT_EQ(done, 4u);
  // In the little-endian memory of the core these four bytes are the word 0x5EED1234.
  EXPECT_EQ(bytes, (std::array<std::uint8_t, 4>{0x34, 0x12, 0xED, 0x5E}));

  std::uint32_t pc = 0;
  ASSERT_EQ(get_register(kPcRegister, &pc), 1);
  // The emulator's own register is the reference: the value must have come through the whole chain
  // of libraries unchanged.
  EXPECT_EQ(pc, probe.core().core_register(kPcRegister));
  ASSERT_EQ(set_breakpoint(KVFW_M4_ADD), 1);
  ASSERT_EQ(target_resume(), 1);
  EXPECT_EQ(poll_until_stopped(), kStopped);
  ASSERT_EQ(get_register(kPcRegister, &pc), 1);
  // The core stops before it executes the instruction at the breakpoint, so the program counter is
  // exactly that address.
  EXPECT_EQ(pc, KVFW_M4_ADD);

  EXPECT_EQ(close_interface(), 1);
  // A second close finds nothing left to do and must still answer 1.
  EXPECT_EQ(close_interface(), 1);
  EXPECT_EQ(sandbox.host.setting("KVDEBUG", "CURRENTDEVICE"), kHostDevice);
  EXPECT_EQ(sandbox.host.setting("KVDEBUG", "CURRENTMODE"), "4");
  EXPECT_EQ(get_register(kPcRegister, &pc), 0) << "after the close nothing reaches the target";
}

TEST_F(SessionLibraryStart, CommandsAndMcuInformationReachTheRealLibraryThroughTheExports) {
  auto init_interface = bind<std::uint8_t(callback_struct_type*, std::uint32_t)>("init_interface");
  auto execute_command = bind<std::int32_t(const char*)>("execute_command");
  auto get_mcu_info =
      bind<std::uint8_t(char*, char*, std::uint16_t*, std::uint32_t*, std::uint32_t*, std::uint8_t*)>(
          "get_MCU_info");
  ASSERT_EQ(init_interface(records.callbacks(), kArmDuv), 1);

  // The output is cleared before each command, so that a line found afterwards comes from that
  // command. This matters most for the mode line, which init_interface has already printed once.
  sandbox.host.clear_output();
  // The answer is -1 although the command prints its lines, the same value as for the unknown
  // command further down. The output has to tell the two apart.
  EXPECT_EQ(execute_command("ver"), -1);
  EXPECT_TRUE(host_said("Kelvane UNIT_VESK     1.27"));
  EXPECT_TRUE(host_said("Kelvane API          1.01"));

  sandbox.host.clear_output();
  EXPECT_EQ(execute_command("KVDEBUGMODE: duv"), 0);
  EXPECT_TRUE(host_said("Mode is In-Circuit Debug.")) << "the library was loaded again";

  sandbox.host.clear_output();
  // The end address is inclusive: adding 3 shows four bytes.
  const std::string display =
      "dump.b 0x" + hex_of(KVFW_M4_INITIALISED) + " 0x" + hex_of(KVFW_M4_INITIALISED + 3);
  EXPECT_EQ(execute_command(display.c_str()), 2) << "the refresh the reload left pending comes back";
  // The same command again answers 0, because the pending refresh is reported once.
  EXPECT_EQ(execute_command(display.c_str()), 0);
  EXPECT_TRUE(host_said(hex_of(KVFW_M4_INITIALISED) + " 34 12 ED 5E")) << "the library's own memory display";
  EXPECT_EQ(execute_command("no_such_command_anywhere"), -1);

  char architecture[256] = {};
  char derivative[256] = {};
  std::uint16_t id = 0;
  std::uint32_t maximum = 0;
  std::uint32_t page_mask = 0;
  // Starts at 1, so that the 0 expected below has to be written by the call.
  std::uint8_t simulator = 1;
  EXPECT_EQ(get_mcu_info(architecture, derivative, &id, &maximum, &page_mask, &simulator), 1);
  EXPECT_STREQ(architecture, "ARM");
  EXPECT_STREQ(derivative, kHostDevice);
  EXPECT_EQ(simulator, 0);
  EXPECT_EQ(bind<std::uint8_t()>("close_interface")(), 1);
}

}  // namespace
}  // namespace kv::session

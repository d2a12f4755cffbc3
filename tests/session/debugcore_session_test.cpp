// The session core with the real debug library, loaded by name from the
// support folder, reaching the emulated Cortex-M4 that runs kvfw_m4 through
// the probe layer and the stand-in libusb.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "core_fixture.h"
#include "emulated_m4_probe.h"
#include "kv/probe/firmware_image.h"
#include "kv/session/forwarding.h"
#include "kvemu/libusb_standin.h"
#include "kvfw/firmware.h"

namespace kv::session {
namespace {

using testing::CoreFixture;

// Drives the session's forwarding calls through a debug library loaded at run time and compares
// the results with what the emulated core itself holds. The fixture first runs the firmware past
// its start-up and plugs in the probe, then SetUp describes the device, installs the library and
// loads it. The tests use probe.core() as a second view that does not pass through the library.
// State in session_core(), such as download_in_progress and verified_ranges, decides whether a
// call is served by the target or by the download image.
constexpr std::uint32_t kRam = 0x20004000;
constexpr std::uint32_t kPcRegister = 15;
constexpr std::uint64_t kStartUpInstructions = 20000;

class DebugcoreSession : public ::testing::Test, public CoreFixture {
 protected:
  // The CoreFixture base is constructed before the members, so the support folder already exists
  // when usb is given its path.
  DebugcoreSession() : usb(support_folder()) {
    // Past the start-up code, so the firmware's variables hold their values.
    probe.core().run_for(kStartUpInstructions);
    probe.plug(usb.registry());
  }

  // The order matters: the device must be described and the library file in place before
  // Do_Load_Library looks for them. DUV=kvm4 becomes the file name eclipse_kvm4.so, which is why
  // the copy is installed under that name.
  void SetUp() override {
    ASSERT_TRUE(use_device("KVTEST", "DUV=kvm4\n"));
    install_library(KV_DEBUGCORE, "eclipse_kvm4.so");
    sandbox.host.set_setting("STARTUP", "USE_SWD", "1");
    ASSERT_TRUE(Do_Load_Library("KVTEST", DUV));
  }
  // The library goes before the stand-in libusb it holds open.
  void TearDown() override { unload_library(); }

  // Reads the emulator's memory directly and joins the bytes with the lowest address as the low
  // byte, so 44 33 22 11 gives 0x11223344. The last byte is cast to unsigned first because a shift
  // by 24 can reach the sign bit of an int.
  std::uint32_t target_word(std::uint32_t address) {
    std::array<std::uint8_t, 4> bytes{};
    EXPECT_TRUE(probe.core().peek(address, bytes));
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
  }
  std::size_t target_reads() const {
    std::size_t reads = 0;
    for (const kv::testing::MemoryAccess& access : probe.memory_accesses())
      if (!access.write) ++reads;
    return reads;
  }
  // The download image as (address, byte) pairs.
  static std::vector<std::pair<std::uint32_t, std::uint8_t>> download_image() {
    probe::flush_object_block();
    probe::firmware_rewind_object_data();
    std::vector<std::pair<std::uint32_t, std::uint8_t>> bytes;
    std::uint32_t address = 0;
    std::uint8_t byte = 0;
    while (probe::next_object_byte(address, byte)) bytes.emplace_back(address, byte);
    return bytes;
  }

  // Declared before probe, so it is destroyed after it and the registry outlives the probe plugged
  // into it.
  kvemu::LibusbStandin usb;
  kv::testing::EmulatedM4Probe probe;
};

TEST_F(DebugcoreSession, ReadsTheFirmwareAndStopsAtABreakpoint) {
  EXPECT_TRUE(host_said("Mode is In-Circuit Debug."));
  EXPECT_TRUE(logged("INIT_INTERFACE = TRUE")) << "the library writes into the session's debug log";
  std::uint32_t value = 0;
  EXPECT_EQ(forward_read_data_long(KVFW_M4_INITIALISED, &value), 0u);
  EXPECT_EQ(value, 0x5EED1234u);
  std::uint32_t pc = 0;
  EXPECT_EQ(forward_get_register(kPcRegister, &pc), 1);
  EXPECT_EQ(pc, probe.core().core_register(kPcRegister));
  ASSERT_EQ(forward_set_breakpoint(KVFW_M4_ADD), 1);
  // The check stands after the register, memory and breakpoint checks, so those still run with a
  // library that lacks these two exports; only the resume part is skipped.
  const DebugBindings& debug = session_core().debug;
  if (!debug.target_resume.bound() || !debug.get_target_state.bound())
    GTEST_SKIP() << "the debug library does not export target_resume and get_target_state yet";
  ASSERT_EQ(forward_target_resume(), 1);
  // The states before the stop (running, a new configuration) come and go; the stop stays.
  std::vector<std::uint32_t> states;
  // State 9 means no change and is not recorded, so states.back() is the last real state. The loop
  // ends at the stop, state 3, or after 1000 polls, so a target that never stops fails the test
  // instead of hanging it.
  for (int poll = 0; poll < 1000 && (states.empty() || states.back() != 3); ++poll) {
    const std::uint32_t state = forward_get_target_state();
    if (state != 9) states.push_back(state);
  }
  ASSERT_FALSE(states.empty());
  EXPECT_EQ(states.back(), 3u) << ::testing::PrintToString(states);
  ASSERT_EQ(forward_get_register(kPcRegister, &pc), 1);
  EXPECT_EQ(pc, KVFW_M4_ADD);
  // The library follows the stop with its halted state; then nothing changes.
  std::uint32_t after = forward_get_target_state();
  if (after == 1) after = forward_get_target_state();
  EXPECT_EQ(after, 9u);
  EXPECT_EQ(forward_get_target_state(), 9u);
}

TEST_F(DebugcoreSession, DuringADownloadWritesGoIntoTheImageAndTheTargetKeepsItsMemory) {
  const std::uint32_t before = target_word(kRam);
  session_core().download_in_progress = true;
  // The write reports success with 0 although the target word stays as it was. The image receives
  // the value low byte first, 0x44 at kRam up to 0x11 at kRam + 3.
  EXPECT_EQ(forward_write_data_long(kRam, 0x11223344), 0u);
  EXPECT_EQ(target_word(kRam), before);
  const std::vector<std::pair<std::uint32_t, std::uint8_t>> expected = {
      {kRam, 0x44}, {kRam + 1, 0x33}, {kRam + 2, 0x22}, {kRam + 3, 0x11}};
  EXPECT_EQ(download_image(), expected);

  std::array<std::uint8_t, 4> bytes{};
  // Starts at 9 so that the 0 expected below must have been written by the call.
  std::uint32_t bytes_read = 9;
  EXPECT_EQ(forward_read_bytes(KVFW_M4_INITIALISED, bytes.data(), 4, &bytes_read), 1u);
  EXPECT_EQ(bytes_read, 0u);
  std::uint16_t half = 0;
  // Unlike the byte read, which fails with 1 during a download, the word read still returns target
  // data: 0x1234 is the low half of 0x5EED1234.
  EXPECT_EQ(forward_read_data_word(KVFW_M4_INITIALISED, &half), 0u);
  EXPECT_EQ(half, 0x1234);
}

TEST_F(DebugcoreSession, FreshlyVerifiedFlashIsReadFromTheImageFromSixtyFourBytes) {
  // RAM stands for the verified flash: its bytes on the target differ from the image's.
  constexpr std::uint32_t kVerified = kRam + 0x100;
  std::array<std::uint8_t, 64> image{};
  std::array<std::uint8_t, 64> on_target{};
  ASSERT_TRUE(probe.core().peek(kVerified, on_target));
  for (std::uint32_t i = 0; i < 64; ++i) {
    // XOR with a non-zero constant changes every byte, so each position tells which source it was
    // read from.
    image[i] = static_cast<std::uint8_t>(on_target[i] ^ 0xA5);
    store_download_byte(kVerified + i, image[i]);
  }
  // The end address is inclusive: kVerified + 63 covers exactly 64 bytes.
  session_core().verified_ranges = {{kVerified, kVerified + 63}};
  const auto read = [](std::uint32_t count) {
    std::array<std::uint8_t, 64> bytes{};
    std::uint32_t bytes_read = 0;
    EXPECT_EQ(forward_read_bytes(kVerified, bytes.data(), count, &bytes_read), 0u);
    EXPECT_EQ(bytes_read, count);
    return bytes;
  };

  std::array<std::uint8_t, 64> expected = on_target;
  // The read helper starts from a zeroed array, so the byte that a 63-byte read does not fetch
  // stays 0.
  expected[63] = 0;
  EXPECT_EQ(read(63), expected) << "63 bytes come from the target";
  EXPECT_FALSE(logged("DATA SUCCESSFULLY READ OUT OF PROG CRC DATA"));
  EXPECT_EQ(read(64), image);
  EXPECT_TRUE(logged("DATA SUCCESSFULLY READ OUT OF PROG CRC DATA"));
  // A step lets the target run, after which its memory may no longer match the image; the verified
  // ranges are therefore dropped and the same read goes to the target.
  forward_target_step();
  EXPECT_TRUE(session_core().verified_ranges.empty());
  EXPECT_EQ(read(64), on_target) << "after a step the target is read again";
}

}  // namespace
}  // namespace kv::session

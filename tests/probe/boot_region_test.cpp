// The boot regions of a USB probe with extended firmware, rewritten through
// the scrambled session against the emulated probe: the bootloader, then the
// application it asks for; the probe leaves the bus at each restart and comes
// back on the new firmware. The scrambled channel, the blocks a write skips,
// images refused before anything is erased, and the wait for a restarting
// probe by interface kind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "image_writer.h"
#include "kv/command_exception.h"
#include "kv/ethernet/ethernet.h"
#include "kv/internal/discovery_controls.h"
#include "kv/probe/boot_regions.h"
#include "kv/probe/firmware_update.h"
#include "kv/probe/probe_commands.h"
#include "kv/probe/probe_contact.h"
#include "kv/probe/probe_protocol.h"
#include "kv/probe/scrambled_channel_format.h"
#include "kv/transport/paradrv.h"
#include "kv/transport/port_table.h"
#include "kvemu/probe/boot_region_firmware.h"
#include "kvemu/sap/programmer_model.h"
#include "kvemu/sap/serial_programmer.h"
#include "kvemu/sap/udp_programmer.h"
#include "probe_fixture.h"

namespace probetest {
namespace {

namespace channel = kv::probe::scrambled_channel;

constexpr const char* kUniversalProbe = "Kelvane,USB-TH-ARM (FS) USB-TH-UNIVERSAL,P7,REV C";
// 0x98000 bytes, from 0x60000 up to but not including 0xF8000: 152 sectors of 4096 bytes.
constexpr std::uint32_t kWindowSize = 0xF8000 - 0x60000;

TEST(ScrambledChannel, EveryByteComesBackAtEveryPositionAndTheKeyStreamMoves) {
  for (const std::uint32_t word : {0u, 0x12345678u, 0xFFFFFFFFu}) {
    const std::uint8_t key = channel::key_of(word);
    for (std::size_t position : {0u, 1u, 15u, 16u, 1535u})
      for (unsigned b = 0; b < 256; ++b) {
        const auto byte = static_cast<std::uint8_t>(b);
        ASSERT_EQ(channel::unscramble(key, position, channel::scramble(key, position, byte)), byte);
      }
    EXPECT_NE(channel::scramble(key, 0, 0), channel::scramble(key, 1, 0)) << "position matters";
  }
  EXPECT_NE(channel::scramble(channel::key_of(1), 0, 0x41), channel::scramble(channel::key_of(2), 0, 0x41))
      << "the word matters";
}

TEST(BootBlocks, AllErasedBlocksAreSkippedExceptForTheProgrammerApplication) {
  const std::vector<std::uint8_t> erased(1200, 0xFF);
  std::vector<std::uint8_t> one_byte(1200, 0xFF);
  // One cleared bit in the very last byte: a check that stopped short of the end would take the
  // block for erased.
  one_byte[1199] = 0xFE;
  for (const std::uint8_t kind : {1, 2, 3, 4}) {
    EXPECT_FALSE(kv::probe::boot_block_needs_writing(kind, erased)) << int(kind);
    EXPECT_TRUE(kv::probe::boot_block_needs_writing(kind, one_byte)) << int(kind);
  }
  EXPECT_TRUE(kv::probe::boot_block_needs_writing(kv::probe::kProgrammerApplication, erased));
}

// Starts with the header for the kind and version, then fills up with the low bytes of a generator
// seeded by the version, so the same arguments give the same image in each run. A size no larger
// than the header leaves the header alone.
std::vector<std::uint8_t> region_image(kvemu::BootImageKind kind, std::uint16_t version, std::size_t size) {
  std::vector<std::uint8_t> image = kvemu::boot_image_header(kind, version);
  std::mt19937 random(version);
  while (image.size() < size) image.push_back(static_cast<std::uint8_t>(random()));
  return image;
}

// Replaces the last character before the first line break, so the text must have that break
// directly after the checksum. The result always differs: a 0 becomes 1, and anything else, such
// as A, becomes 0.
std::string with_wrong_first_checksum(std::string text) {
  const std::size_t last_digit = text.find('\n') - 1;
  text[last_digit] = text[last_digit] == '0' ? '1' : '0';
  return text;
}

class BootRegionTest : public ProbeTest {
 protected:
  void open_extended_probe(const char* identification = kUniversalProbe) {
    kvemu::ProbeModelConfig config;
    config.extended_firmware = true;
    config.extended_versions = {{1, 100}, {2, 305}};
    open_probe(config, identification);
  }
  void place(const std::string& name, const std::string& text) {
    const std::string path = support.path() + "/" + name;
    ASSERT_TRUE(kvimage::write_image(path, kvimage::terminated(text), kvimage::Mode::firmware));
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
  }
  bool shown(const std::string& text) const { return logged(sandbox.host.output(), text); }
  kvemu::BootRegionFirmware& regions() { return probe->boot_regions(); }
};

TEST_F(BootRegionTest, TheBootloaderThenTheApplicationItAsksForAreWrittenAndTheProbeComesBackOnThem) {
  open_extended_probe();
  // 20480 bytes: 17 whole blocks of 1200 and a rest of 80, which still counts as a block with two
  // writes, so this image takes 36 writes and its checksum one more.
  const auto bootloader = region_image(kvemu::BootImageKind::bootloader, 101, 0x5000);
  auto application = region_image(kvemu::BootImageKind::application, 306, 3 * 1200 + 100);
  // Covers exactly the second block, bytes 1200 to 2399; a range off the block boundary would
  // leave no block wholly erased and change the write count below.
  std::fill(application.begin() + 1200, application.begin() + 2400, 0xFF);  // one block left erased
  place("usbtrfsufbootens.0101", kvimage::srecord_lines(0x60000, bootloader));
  place("usbtrfsufarmens.0306", kvimage::srecord_lines(0x60000, application));

  kv::probe::RESET_CABLE();

  ASSERT_TRUE(kv::probe::probe_update_performed());
  EXPECT_TRUE(kv::probe::hs_error_good());
  EXPECT_EQ(probe->config().extended_versions[1], 101u) << "the bootloader took over its image";
  EXPECT_TRUE(regions().running_application());
  EXPECT_EQ(probe->config().extended_versions[2], 306u);
  EXPECT_EQ(kv::probe::interface_major_rev(), 3);
  EXPECT_EQ(kv::probe::interface_minor_rev(), 6) << "the contact after the update reads the application";
  // Beyond the 3700 bytes of the application the window must read erased. The longer bootloader
  // image went through the same addresses earlier, so leftovers of it would show up here.
  std::vector<std::uint8_t> window(kWindowSize, 0xFF);
  std::copy(application.begin(), application.end(), window.begin());
  EXPECT_EQ(regions().window(), window);
  EXPECT_EQ(regions().observed().restarts, 4) << "two per region";
  // Bootloader: 0x5000 bytes in 18 blocks of 1200, the last one short of the
  // image end; application: four blocks, one all 0xFF and skipped, each
  // block in a write of 1024 bytes and one of 176; then one checksum write each.
  EXPECT_EQ(regions().observed().writes, 2 * 18 + 1 + 2 * 3 + 1);
  // Each of the two updates erases the whole window whatever the image size: 152 sectors twice,
  // 304.
  EXPECT_EQ(regions().observed().sector_erases, 2 * (kWindowSize / 4096));
  for (const char* line :
       {"Erasing internal application checksum ... ", "Blank checking Bootloader region ... ",
        "Programming Application firmware ...", "All steps completed successfully."})
    EXPECT_TRUE(shown(line)) << line;
}

TEST_F(BootRegionTest, ImagesWithDataOutsideTheWindowAreRefusedBeforeAnythingIsErased) {
  struct Case {
    const char* name;
    std::string text;
    const char* line;
  };
  const auto image = region_image(kvemu::BootImageKind::application, 306, 0x400);
  // The first record starts inside the window but ends at 0xF8010, 16 bytes past it. The second
  // case puts 16 bytes at 0x5FF00, below the region, ahead of a valid image. In the third a single
  // wrong digit makes the file count as not found rather than as invalid.
  const std::vector<Case> cases{
      {"a record that runs past the window",
       kvimage::srecord_lines(0xF7FF0, std::vector<std::uint8_t>(32, 1)),
       "Data at $000F7FF0 lies outside the Application region."},
      {"a record below the region",
       kvimage::srecord_lines(0x5FF00, std::vector<std::uint8_t>(16, 2)) +
           kvimage::srecord_lines(0x60000, image),
       "The Update File contains invalid data."},
      {"a record checksum that is wrong", with_wrong_first_checksum(kvimage::srecord_lines(0x60000, image)),
       "Cant find Update file."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    restart_library();
    kvemu::ProbeModelConfig config;
    config.extended_firmware = true;
    config.extended_versions = {{1, 100}, {2, 305}};
    config.requests_application_update = true;
    open_probe(config, kUniversalProbe);
    place("usbtrfsufarmens.0306", c.text);
    // A refusal does not throw, unlike a probe that stays away: the old application still runs,
    // and the refusal shows in the log and in the update flag.
    kv::probe::RESET_CABLE();
    EXPECT_TRUE(shown(c.line));
    EXPECT_EQ(regions().observed().sessions, 0) << "nothing sent before the image was checked";
    EXPECT_TRUE(regions().running_application());
    EXPECT_FALSE(kv::probe::probe_update_performed());
  }
}

TEST_F(BootRegionTest, AProbeThatDoesNotComeBackFailsTheUpdateAndStaysInItsBootloader) {
  kvemu::ProbeModelConfig config;
  config.extended_firmware = true;
  config.extended_versions = {{1, 100}, {2, 305}};
  // Far more requests than eight tries can use up, so the probe stays silent through the whole
  // wait and the contact after it.
  config.requests_missed_while_restarting = 1000;
  open_probe(config, kUniversalProbe);
  place("usbtrfsufarmens.0306",
        kvimage::srecord_lines(0x60000, region_image(kvemu::BootImageKind::application, 306, 64)));
  const std::int64_t before = sandbox.clock.now();
  EXPECT_THROW(kv::probe::RESET_CABLE(), kv::CommandException) << "the contact finds no probe afterwards";
  EXPECT_TRUE(shown("Error rebooting."));
  EXPECT_FALSE(kv::probe::probe_update_performed());
  EXPECT_FALSE(regions().running_application()) << "its checksum was erased first";
  EXPECT_GE(sandbox.clock.now() - before, 8'000'000) << "eight tries a second apart";
}

class RestartWaitTest : public ProbeTest {};

// The number of tries is the time-out in seconds with a started second counted whole: 7500 ms give
// eight, 999 ms give one. Each try costs a second, and after a successful one the probe gets six
// more to settle; a failed wait ends without them.
TEST_F(RestartWaitTest, AUsbProbeIsOpenedAgainBySerialUpToOnceASecond) {
  struct Case {
    int missed;  // requests that find the probe gone
    std::uint32_t timeout_ms;
    bool back;
    std::int64_t least_us;
    std::int64_t most_us;
  };
  // With 12 missed requests the range is wide, because one try may use up several requests: the
  // probe can be back at the second try or as late as the eighth.
  const Case cases[] = {
      {0, 7500, true, 1'000'000 + 6'000'000, 1'000'000 + 6'000'000},  // back at the first try, then settles
      {12, 7500, true, 2'000'000 + 6'000'000, 8'000'000 + 6'000'000},
      {1000, 7500, false, 8'000'000, 8'000'000},  // eight tries, one second apart
      {1000, 999, false, 1'000'000, 1'000'000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.missed) + " missed, " + std::to_string(c.timeout_ms) + " ms");
    restart_library();
    kvemu::ProbeModelConfig config;
    config.extended_firmware = true;
    config.requests_missed_while_restarting = c.missed;
    open_probe(config, kUniversalProbe);
    const std::int64_t before = sandbox.clock.now();
    EXPECT_EQ(kv::probe::wait_for_probe_restart(c.timeout_ms), c.back);
    EXPECT_EQ(kv::probe::hs_error_good(), c.back);
    const std::int64_t waited = sandbox.clock.now() - before;
    EXPECT_GE(waited, c.least_us);
    EXPECT_LE(waited, c.most_us + 10'000) << "the exchanges themselves cost a little";
    // The wait itself sends the restart, and sends it once however many tries follow.
    EXPECT_EQ(probe->boot_regions().observed().restarts, 1);
  }
}

TEST_F(RestartWaitTest, ANetworkProgrammerIsPingedUntilItAnswersOrTheTimeIsUp) {
  for (const bool answers : {true, false}) {
    SCOPED_TRACE(answers);
    restart_library();
    kvemu::sap::ProgrammerConfig config;
    config.device_type = 13;
    kvemu::sap::ProgrammerModel model(config);
    kvemu::sap::UdpProgrammer server(model);
    // The port is configured before the list is refreshed, and the old list is dropped first, so
    // that the programmer can be found when port 41 is loaded.
    kv::ethernet::set_configured_device_port(server.port());
    kv::ethernet::internal::set_discovery_wait(2000, 1);
    kv::transport::invalidate_port_list();
    kv::transport::refresh_port_list();
    ASSERT_TRUE(kv::transport::LOAD_PORT_DRIVER(41));
    // The silent one takes the reboot and answers nothing after it. (Left
    // unanswered, the reboot alone would hold the test for the probe's long
    // reply time-out, in real time on the socket.)
    const std::size_t reboot = model.requests().size() + 1;
    // Requests are numbered from one, so after five earlier ones the reboot is number 6. The hook
    // waits for that number, so the fault begins with the reboot and not before.
    if (!answers)
      model.set_request_hook([&server, reboot](int number) {
        if (static_cast<std::size_t>(number) == reboot) server.set_faults({0, 0, 1000});
      });
    const std::int64_t before = sandbox.clock.now();
    EXPECT_EQ(kv::probe::wait_for_probe_restart(2000), answers);
    EXPECT_EQ(kv::probe::hs_error_good(), answers);
    // The first ping ends after 1.25 s, inside the 2 s, so a second goes out; that one ends at 2.5
    // s and no third follows.
    if (!answers) {
      EXPECT_GT(sandbox.clock.now() - before, 1'250'000 + 2'000'000);
      EXPECT_EQ(model.requests().size() - reboot, 2u) << "a ping of 1250 ms each until the 2 s are up";
    }
  }
}

// Any other port (here a programmer on a serial line) is closed, left for
// the whole time-out and opened again, up to four times.
TEST_F(RestartWaitTest, ASerialProgrammerIsOpenedAgainAfterTheWholeTimeOut) {
  // The 7 has to match the number at the end of KV_SERIAL_DEVICE_7, the variable that names the
  // device behind this port.
  constexpr std::int32_t kSerialPort = 190 + 7;
  // Copied once, outside the loop, because copy_file throws when the target exists, and before the
  // first refresh of the port list.
  std::filesystem::copy_file(KV_SERIALCM2_LIBRARY, support.path() + "/kelvane_serialcm2.so");
  kvemu::sap::ProgrammerModel model;
  kvemu::sap::SerialProgrammer line(model);
  for (const bool back : {true, false}) {
    SCOPED_TRACE(back ? "the line is there again" : "the line is gone");
    ::setenv("KV_SERIAL_DEVICE_7", line.device_path().c_str(), 1);
    // The device variable is set before each refresh, as each pass ends by removing it and the
    // second would otherwise start without a device.
    kv::transport::invalidate_port_list();
    kv::transport::refresh_port_list();
    ASSERT_TRUE(kv::transport::LOAD_PORT_DRIVER(kSerialPort));
    ASSERT_EQ(kv::transport::open_port_state().port_interface_kind,
              kv::transport::KVinterface_type::KVSerialPortTest);
    // Changed only after the port has been opened, so the first opening succeeds and just the
    // reopening fails.
    if (!back) ::setenv("KV_SERIAL_DEVICE_7", "/nonexistent/kv-serial-device", 1);
    const std::int64_t before = sandbox.clock.now();
    EXPECT_EQ(kv::probe::wait_for_probe_restart(3000), back);
    // Holds in both passes: unlike a USB probe, a serial line that is there at once still costs
    // the full three seconds.
    EXPECT_GE(sandbox.clock.now() - before, 3'000'000);
    EXPECT_EQ(
        kv::transport::open_port_state().open_port_number == kSerialPort && kv::transport::port_is_open(),
        back);
    ::unsetenv("KV_SERIAL_DEVICE_7");
  }
}

}  // namespace
}  // namespace probetest

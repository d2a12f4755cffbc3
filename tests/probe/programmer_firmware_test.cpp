// The stand-alone programmer's firmware update against the emulated
// programmer's firmware store, over UDP on loopback and over USB: the classic
// image with its trailer, the kernel path (intermediate and primary kernels,
// the manufacturing image, the main image in its regions), the FPGA step,
// the boot regions of the extended firmware, images refused before anything
// is erased, and a broken update that the programmer survives.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "image_cuts.h"
#include "image_writer.h"
#include "kv/ethernet/ethernet.h"
#include "kv/internal/discovery_controls.h"
#include "kv/kstring.h"
#include "kv/probe/firmware_update.h"
#include "kv/probe/probe_commands.h"
#include "kv/probe/probe_contact.h"
#include "kv/probe/probe_protocol.h"
#include "kv/probe/programmer_update.h"
#include "kv/transport/paradrv.h"
#include "kv/transport/port_table.h"
#include "kvemu/sap/programmer_boot_regions.h"
#include "kvemu/sap/programmer_firmware.h"
#include "kvemu/sap/programmer_model.h"
#include "kvemu/sap/udp_programmer.h"
#include "kvemu/sap/usb_programmer.h"
#include "probe_fixture.h"

namespace probetest {
namespace {

using kvemu::sap::FirmwareImageKind;
using kvemu::sap::FlashGeneration;

// Reads four bytes, high byte first. The bytes are widened before the shift, since a set top bit
// moved by 24 would overflow a plain int. There is no bounds check: `at + 3` must lie inside `b`.
std::uint32_t be32(const Bytes& b, std::size_t at) {
  return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 | std::uint32_t{b[at + 2]} << 8 |
         b[at + 3];
}

// zlib's CRC-32 starts from all ones and inverts at the end; ours does neither.
std::uint32_t crc_by_zlib(const Bytes& data) {
  // zlib inverts the start value on entry, so passing all ones makes its register begin at zero,
  // and the outer `~` takes back the inversion at the end. Pass non-empty data: an empty vector
  // may hand over a null pointer, for which zlib returns 0 whatever the start value.
  return ~static_cast<std::uint32_t>(crc32(0xFFFFFFFFu, data.data(), static_cast<uInt>(data.size())));
}

// A firmware image as the programmer expects it: its descriptor, then filler.
Bytes firmware_image(FirmwareImageKind kind, const std::string& version, std::size_t length) {
  Bytes image = kvemu::sap::firmware_descriptor(kind, version);
  // Seeding from the length and the kind makes the filler repeatable: the same arguments give the
  // same bytes, so a failure can be reproduced.
  std::mt19937 random(static_cast<unsigned>(length) + static_cast<unsigned>(kind));
  while (image.size() < length) image.push_back(static_cast<std::uint8_t>(random()));
  // The descriptor is never cut: a `length` shorter than it gives an image of the descriptor's own
  // size.
  return image;
}

// One contiguous run of an image file. The address is the one written in the records, not the one
// in flash: 0x400 here ends up at 0xF0090400 on the device.
struct Chunk {
  std::uint32_t address;
  Bytes bytes;
};

TEST(ProgrammerVersions, TextsCompareByTheirNumbers) {
  struct Case {
    const char* a;
    const char* b;
    int order;
  };
  // The numbers between the dots count as integers, so 8.2 is older than 8.16 and 8.05 equals 8.5.
  // Words before the first number do not matter, a further number makes a version newer, and a
  // text with no number at all is older than "0".
  const Case cases[] = {
      {"8.2", "8.16", -1},
      {"10.0", "9.9", 1},
      {"8.16", "8.16", 0},
      {"8.05", "8.5", 0},
      {"1.16", "1.2", 1},
      {"8.1", "8.1.1", -1},
      {"Logic 3.1", "Logic 3.12", -1},
      {"", "0", -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kv::probe::compare_version_texts(c.a, c.b), c.order) << c.a << " against " << c.b;
    // Swapping the arguments must flip the sign, which also catches a comparison that looks at one
    // side's length only.
    EXPECT_EQ(kv::probe::compare_version_texts(c.b, c.a), -c.order) << c.b << " against " << c.a;
  }
}

TEST(ProgrammerVersions, TheKernelsAreRewrittenForOldFirmwareAndUnlockedForTheLastTwo) {
  using kv::probe::KernelUpdate;
  struct Case {
    std::int32_t model;
    const char* version;
    KernelUpdate update;
  };
  // The thresholds differ by model and compare as numbers: for model 12, 1.2 is older than 1.16
  // and gets the kernels without the unlock, while 1.20 gets none. A version text without a number
  // and an unknown model both give `none`, so a programmer that can't be identified keeps its
  // kernels.
  const Case cases[] = {
      {0, "8.15", KernelUpdate::with_unlock},    {0, "8.16 build 4", KernelUpdate::with_unlock},
      {0, "8.2", KernelUpdate::without_unlock},  {0, "8.17", KernelUpdate::none},
      {0, "10.0", KernelUpdate::none},           {1, "7.52", KernelUpdate::with_unlock},
      {1, "7.9", KernelUpdate::without_unlock},  {12, "1.16", KernelUpdate::with_unlock},
      {12, "1.2", KernelUpdate::without_unlock}, {12, "1.20", KernelUpdate::none},
      {12, "Firmware", KernelUpdate::none},      {-1, "1.00", KernelUpdate::none},
  };
  for (const Case& c : cases)
    EXPECT_EQ(kv::probe::kernel_update_for(c.model, c.version), c.update) << c.model << " " << c.version;
}

TEST(ProgrammerAddresses, ImageAddressesMoveIntoTheMainAreaAndTheCrcIsZlibsWithoutItsInversions) {
  // The offset added is 0xF0090000: 0x400 becomes 0xF0090400, and 0x7FFF8 becomes the last eight
  // bytes of the main area, where the trailer is expected further down.
  EXPECT_EQ(kv::probe::programmer_device_address(0x400), 0xF0090400u);
  EXPECT_EQ(kv::probe::programmer_device_address(0x7FFF8), 0xF010FFF8u);
  EXPECT_EQ(kv::probe::programmer_device_address(0x10000000), 0x00090000u) << "modulo 2^32";
  EXPECT_EQ(kv::probe::programmer_crc32({}), 0u);
  const Bytes data = firmware_image(FirmwareImageKind::main, "x", 4099);
  EXPECT_EQ(kv::probe::programmer_crc32(data), crc_by_zlib(data));
  const std::span<const std::uint8_t> all(data);
  // With no inversion at either end, the CRC of the first 1000 bytes is itself the register state,
  // so it can be passed straight in as the start value for the rest.
  EXPECT_EQ(kv::probe::programmer_crc32(all.subspan(1000), kv::probe::programmer_crc32(all.first(1000))),
            crc_by_zlib(data))
      << "carried on in pieces";
  EXPECT_EQ(kvemu::sap::firmware_crc32(data), crc_by_zlib(data)) << "the emulator's own";
}

// The connection under test. `open_programmer` turns it into a port driver number: 41 for UDP, 101
// for USB.
enum class Line { udp, usb };

// Connects the library to an emulated programmer whose flash the test can read directly. A test
// opens the programmer, installs the old firmware, places the update files and then calls
// `RESET_CABLE`, which makes the contact and runs the update within it. Results are read from the
// store, from the library's flags and from the captured log.
class ProgrammerFirmwareTest : public ProbeTest {
 protected:
  // Makes a new, separate store on each call, so old images must be installed after it, and a test
  // that loops calls `restart_library` first. Its ASSERT leaves this helper but not the calling
  // test.
  void open_programmer(Line line, kvemu::sap::ProgrammerConfig config,
                       kvemu::sap::ProgrammerFirmwareConfig store = {}) {
    // The USB device answers its identification itself: a request the model
    // left unanswered there would be one of the update's own.
    config.silent_requests_after_reset = line == Line::udp ? 1 : 0;
    model.set_config(config);
    // Shared with the model, so the test can still inspect the flash and the counters while the
    // programmer is using them.
    firmware = std::make_shared<kvemu::sap::ProgrammerFirmware>(store);
    model.attach_firmware(firmware);
    if (line == Line::udp) {
      server = std::make_unique<kvemu::sap::UdpProgrammer>(model);
      // The library has to know the emulator's port before the port list is refreshed below, or
      // discovery would look for the programmer elsewhere.
      kv::ethernet::set_configured_device_port(server->port());
      kv::ethernet::internal::set_discovery_wait(2000, 1);
    } else {
      standin.registry().plug(1, kvemu::sap::make_usb_programmer(model, "P1"));
    }
    // The programmer was added just now, so a port list gathered earlier would lack it. The driver
    // is loaded last because it needs the new entry.
    kv::transport::invalidate_port_list();
    kv::transport::refresh_port_list();
    ASSERT_TRUE(kv::transport::LOAD_PORT_DRIVER(line == Line::udp ? 41 : 101));
  }

  // Writes one image file from several runs of data with a single terminator at the end, so gaps
  // and stray addresses can be built by listing chunks. The mode matters to the update: a file
  // that others may write is refused, which is why the default is 0644.
  void place(const std::string& name, const std::vector<Chunk>& chunks, int mode = 0644) {
    std::string text;
    for (const Chunk& c : chunks) text += kvimage::srecord_lines(c.address, c.bytes);
    const std::string path = support.path() + "/" + name;
    ASSERT_TRUE(kvimage::write_image(path, kvimage::terminated(text), kvimage::Mode::plain));
    // Set explicitly after writing, so that the permissions do not depend on the umask of the
    // process running the tests.
    ASSERT_EQ(chmod(path.c_str(), static_cast<mode_t>(mode)), 0);
  }

  bool shown(const std::string& text) const { return logged(sandbox.host.output(), text); }

  // A refusal counts neither as an update performed nor as one given up: the flash is untouched
  // and both flags stay false.
  void expect_nothing_erased() {
    EXPECT_EQ(firmware->observed().erases, 0);
    EXPECT_EQ(firmware->observed().programs, 0);
    EXPECT_FALSE(kv::probe::probe_update_performed());
    EXPECT_FALSE(kv::probe::firmware_update_given_up());
  }

  kvemu::sap::ProgrammerModel model;
  std::shared_ptr<kvemu::sap::ProgrammerFirmware> firmware;
  // Declared after the model and so destroyed before it, which ends the UDP server while the model
  // it was built on still exists.
  std::unique_ptr<kvemu::sap::UdpProgrammer> server;
};

kvemu::sap::ProgrammerConfig programmer(std::int32_t model) {
  kvemu::sap::ProgrammerConfig config;
  config.device_type = model;
  return config;
}

TEST_F(ProgrammerFirmwareTest, TheClassicImageGoesIntoTheMainAreaBehindItsTrailerAndTheProgrammerRunsIt) {
  for (const Line line : {Line::udp, Line::usb}) {
    SCOPED_TRACE(line == Line::udp ? "UDP" : "USB");
    restart_library();
    kvemu::sap::ProgrammerFirmwareConfig store;
    store.generation = FlashGeneration::classic;
    open_programmer(line, programmer(1), store);
    // At 0x30000 bytes the old image is far longer than the 5000 bytes that replace it, so a
    // missing erase would leave old data behind the new image.
    firmware->install_main_image(FirmwareImageKind::main, "7.40", 0x30000);
    const Bytes image = firmware_image(FirmwareImageKind::main, "7.45", 5000);
    place("halberdmaxapp.745", {{0x400, image}});

    // The update runs inside this call. The contact finds 7.40 on the programmer and a 7.45 file
    // beside it, so everything below describes the state after the restart.
    kv::probe::RESET_CABLE();

    EXPECT_TRUE(kv::probe::probe_update_performed());
    EXPECT_EQ(firmware->running_image_name(), "MAIN");
    EXPECT_EQ(firmware->version_text(), "7.45");
    EXPECT_EQ(kv::probe::interface_minor_rev(), 45) << "the contact after the update reads the new version";
    EXPECT_EQ(firmware->flash(0xF0090400, image.size()), image);
    EXPECT_EQ(firmware->flash(0xF0090400 + image.size(), 16), Bytes(16, 0xFF))
        << "the rest of the old firmware is erased";
    // The trailer fills the top eight bytes of the main area: the length in bytes (5000), then the
    // CRC over exactly those bytes, both high byte first.
    const Bytes trailer = firmware->flash(0xF010FFF8, 8);
    EXPECT_EQ(be32(trailer, 0), image.size());
    EXPECT_EQ(be32(trailer, 4), crc_by_zlib(image));
    EXPECT_TRUE(shown("Success. Length = 5000 bytes, CRC = $" +
                      std::string(kv::hex_long(crc_by_zlib(image)).view())));
    EXPECT_EQ(firmware->fpga_version(), "3.12") << "the logic design follows";
    EXPECT_TRUE(shown("Successfully upgraded the FPGA design."));
  }
}

TEST_F(ProgrammerFirmwareTest, AClassicImageCutShortIsRefusedBeforeAnythingIsErased) {
  const Bytes image = firmware_image(FirmwareImageKind::main, "7.45", 5000);
  const std::string text = kvimage::terminated(kvimage::srecord_lines(0x400, image));
  // Walks through files that end early at different points. The terminator is part of the text
  // being cut, so a file can lose it while its data records remain whole.
  for (const ImageCut& cut : image_cuts(text)) {
    SCOPED_TRACE(cut.name);
    restart_library();
    kvemu::sap::ProgrammerFirmwareConfig store;
    store.generation = FlashGeneration::classic;
    open_programmer(Line::usb, programmer(1), store);
    firmware->install_main_image(FirmwareImageKind::main, "7.40", 0x30000);
    const std::string path = support.path() + "/halberdmaxapp.745";
    // `place` can't be used here because it adds a terminator of its own, which would make the cut
    // file look complete.
    ASSERT_TRUE(write_cut_image(path, text, cut.kept, kvimage::Mode::plain));
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);

    kv::probe::RESET_CABLE();

    // Some cuts drop nothing that matters. Such a file must still be accepted, or the check for
    // completeness would be too strict.
    if (cut.loses_nothing) {
      EXPECT_TRUE(kv::probe::probe_update_performed());
      EXPECT_EQ(firmware->version_text(), "7.45");
      EXPECT_EQ(firmware->flash(0xF0090400, image.size()), image);
      continue;
    }
    expect_nothing_erased();
    EXPECT_EQ(firmware->version_text(), "7.40");
    EXPECT_TRUE(shown("Firmware update file " + path + " refused: "));
  }
}

// A model-13 programmer with extended firmware rewrites each of its boot
// regions from its own image: a newer one goes into the region through the
// boot-region session, the restart takes it and the programmer reports its
// version; an older image, one for another region's addresses and one cut
// short leave every region as it was.
struct BootRegionCase {
  const char* name;
  // The same region under two names: this one addresses the emulator's store, `section` is what
  // the library uses to ask the programmer about it.
  kvemu::sap::ProgrammerBootRegions::Region region;
  kv::probe::Universal_Framework_Section section;
  // The start of the file name. The test appends ".0" and the version, for example ".0102" for
  // version 102.
  const char* file;
  std::uint32_t start;
};

// Bootloader and Bootstrap share the start address 0x88000, so an address can't tell these two
// apart. The wrong-region case therefore moves an image between 0x88000 and 0x8000000.
const BootRegionCase kBootRegionCases[] = {
    {"Bootloader", kvemu::sap::ProgrammerBootRegions::bootloader,
     kv::probe::Universal_Framework_Section::BootLoaderPP, "halberdfxunivbootpens", 0x88000},
    {"Bootstrap", kvemu::sap::ProgrammerBootRegions::bootstrap,
     kv::probe::Universal_Framework_Section::BootStrapLoader, "halberdfxunivbootsens", 0x88000},
    {"Application", kvemu::sap::ProgrammerBootRegions::application,
     kv::probe::Universal_Framework_Section::ExtApplicationBoot1, "halberdfxunivappens", 0x8000000},
};

// The trace prints these as numbers in this order, so "image 2" in a failure means `other_region`.
enum class BootImage { newer, older, other_region, cut_short };

// A boot-region image: four bytes of its own, its version, then filler.
Bytes boot_region_image(std::uint8_t version, std::size_t length) {
  // The version takes bytes 4 and 5, high byte first, and the high byte stays zero. The version
  // also seeds the filler, so images of versions 101 and 102 differ throughout and can't be
  // mistaken for each other.
  Bytes image{'P', 'B', 'R', 'G', 0, version};
  std::mt19937 random(version);
  while (image.size() < length) image.push_back(static_cast<std::uint8_t>(random()));
  return image;
}

// The region's window as it holds `image` from its start.
Bytes window_holding(const Bytes& image, std::size_t window_size) {
  // 0xFF is what erased flash reads as. The window must be at least as long as the image, since
  // the copy does not check.
  Bytes window(window_size, 0xFF);
  std::copy(image.begin(), image.end(), window.begin());
  return window;
}

TEST_F(ProgrammerFirmwareTest, TheExtendedFirmwareRewritesEachBootRegionOnlyFromANewerImageOfItsOwn) {
  using kvemu::sap::ProgrammerBootRegions;
  // The neighbours 100 and 102 are used as well. All three have three digits, which keeps the file
  // extension at four digits for the older and the newer image alike.
  constexpr std::uint8_t kCurrent = 101;
  constexpr std::uint32_t kOtherRegionStart = 0x8000000;
  // Longer than the update, so that a region left unerased shows behind it.
  const Bytes installed = boot_region_image(kCurrent, 0x4000 + 33);
  for (const BootRegionCase& c : kBootRegionCases) {
    for (const BootImage kind :
         {BootImage::newer, BootImage::older, BootImage::other_region, BootImage::cut_short}) {
      SCOPED_TRACE(std::string(c.name) + " image " + std::to_string(static_cast<int>(kind)));
      restart_library();
      sandbox.host.clear_output();
      auto regions = std::make_shared<ProgrammerBootRegions>();
      // All three regions are filled, not just the one being updated, so that a write that strays
      // into a neighbour can be detected at the end of the round.
      for (const BootRegionCase& r : kBootRegionCases) regions->install(r.region, installed);
      model.attach(ProgrammerBootRegions::kPacketType, regions);
      open_programmer(Line::udp, programmer(13));
      // The wrong-region and cut-short images carry the newer version 102. If they were old too,
      // the version check could reject them first and hide the check being tested.
      const std::uint8_t version = kind == BootImage::older ? kCurrent - 1 : kCurrent + 1;
      const Bytes image = boot_region_image(version, 0x3000 + 17);
      const std::uint32_t address = kind == BootImage::other_region
                                        ? (c.start == kOtherRegionStart ? 0x88000 : kOtherRegionStart)
                                        : c.start;
      const std::string records = kvimage::srecord_lines(address, image);
      const std::string path = support.path() + "/" + c.file + ".0" + std::to_string(version);
      // The cut-short file keeps all its data records and lacks just the terminator, the hardest
      // such case to notice.
      ASSERT_TRUE(kvimage::write_image(path,
                                       kind == BootImage::cut_short ? records : kvimage::terminated(records),
                                       kvimage::Mode::firmware));
      ASSERT_EQ(chmod(path.c_str(), 0644), 0);

      kv::probe::RESET_CABLE();

      const bool taken = kind == BootImage::newer;
      const std::uint32_t expected_version = taken ? version : kCurrent;
      EXPECT_EQ(kv::probe::probe_update_performed(), taken);
      EXPECT_EQ(shown("All steps completed successfully."), taken);
      EXPECT_EQ(regions->observed().refused, 0) << "every write inside the region";
      EXPECT_EQ(regions->version(c.region), expected_version);
      // The contact's SWD selection, which this programmer lacks, leaves the link marked bad.
      kv::probe::set_HS_ERROR(kv::probe::kHsGood);
      EXPECT_EQ(kv::probe::read_extended_firmware_info(c.section).version, expected_version)
          << "what the programmer reports";
      const Bytes window = regions->window(c.region);
      EXPECT_EQ(window, window_holding(taken ? image : installed, window.size()))
          << (taken ? "the image at the region's start, the rest erased" : "the region as it was");
      if (!taken) {
        EXPECT_EQ(regions->observed().erases, 0) << "refused before anything is erased";
      }
      if (kind == BootImage::older) {
        // The version is compared before a session is opened, so an older image causes no
        // boot-region traffic. The other two refusals make no claim about sessions.
        EXPECT_EQ(regions->observed().sessions, 0) << "no update starts";
      } else if (kind == BootImage::other_region) {
        EXPECT_TRUE(shown(std::string(" lies outside the ") + c.name + " region."));
      } else if (kind == BootImage::cut_short) {
        EXPECT_TRUE(shown("Cant find Update file."));
      }
      for (const BootRegionCase& other : kBootRegionCases) {
        if (other.region == c.region) continue;
        EXPECT_EQ(regions->version(other.region), kCurrent) << other.name << " untouched";
        const Bytes untouched = regions->window(other.region);
        EXPECT_EQ(untouched, window_holding(installed, untouched.size())) << other.name << " untouched";
      }
      // The rounds share one directory. A leftover ".0102" would still be there as a newer image
      // when the round with ".0100" starts, and the update could take it.
      std::remove(path.c_str());
    }
  }
}

// The images of a model-12 programmer: its kernels and the main image.
struct KernelPathFiles {
  Bytes intermediate = firmware_image(FirmwareImageKind::intermediate, "1.17", 0x2400);
  Bytes primary = firmware_image(FirmwareImageKind::primary, "1.18", 0x1C00);
  std::vector<Chunk> main;
};

// Adds what a programmer with two kernels and a two-region main area needs. Primary kernel and
// main image are installed by `open_model_12`, and a test picks the route by the version it
// passes: 1.16 brings in the kernel step, 1.17 skips it.
class KernelPathTest : public ProgrammerFirmwareTest {
 protected:
  void place_kernel_path(const KernelPathFiles& files) {
    place("halberdsap12kernel.002", {{0x400, files.intermediate}});
    place("halberdsap12kernel.001", {{0x400, files.primary}});
    // The extension carries the version without its dot, so these tests give the main image the
    // version 1.20 to match ".120".
    place("halberdsap12core.120", files.main);
  }
  void open_model_12(Line line, const std::string& version, bool locking = true) {
    kvemu::sap::ProgrammerFirmwareConfig store;
    store.locking = locking;
    store.fpga_kind = 2;
    open_programmer(line, programmer(12), store);
    firmware->install_primary_kernel("1.00");
    firmware->install_main_image(FirmwareImageKind::main, version);
  }
  // Reads trailer words from flash in the order they are stored, high byte first, so that a whole
  // trailer can be compared at once.
  std::vector<std::uint32_t> words(std::uint32_t address, std::size_t count) {
    const Bytes b = firmware->flash(address, 4 * count);
    std::vector<std::uint32_t> w;
    for (std::size_t i = 0; i < count; ++i) w.push_back(be32(b, 4 * i));
    return w;
  }
};

TEST_F(KernelPathTest, OldFirmwareGetsBothKernelsThenTheMainImageInTwoRegions) {
  for (const Line line : {Line::udp, Line::usb}) {
    SCOPED_TRACE(line == Line::udp ? "UDP" : "USB");
    restart_library();
    open_model_12(line, "1.16");
    KernelPathFiles files;
    const Bytes first = firmware_image(FirmwareImageKind::main, "1.20", 0x3000);
    const Bytes second(0x300, 0x5C);
    // Region 1 ends at image address 0x7FF00. The second chunk starts exactly there, so it belongs
    // to region 2 entirely, and the two lengths add up to the 13056 bytes in the log (0x3000 +
    // 0x300).
    files.main = {{0x400, first}, {0x7FF00, second}};
    place_kernel_path(files);

    kv::probe::RESET_CABLE();

    ASSERT_TRUE(kv::probe::probe_update_performed());
    EXPECT_EQ(firmware->running_image_name(), "MAIN");
    EXPECT_EQ(firmware->version_text(), "1.20");
    EXPECT_EQ(firmware->flash(0xF0010400, files.primary.size()), files.primary) << "the primary kernel";
    // The primary kernel has its own two-word trailer, length then CRC, at the top of its area.
    EXPECT_EQ(words(0xF003FFF8, 2), (std::vector<std::uint32_t>{0x1C00, crc_by_zlib(files.primary)}));
    EXPECT_EQ(firmware->flash(0xF0090400, first.size()), first);
    EXPECT_EQ(firmware->flash(0xF0040000, second.size()), second) << "image address 0x7FF00 begins region 2";
    // The last two words are region 1's length and CRC at 0xF010FFF8, the same place as in the
    // classic trailer. The word before them is the flash address of the next region, here
    // 0xF0040000, and region 2's own length and CRC stand in words three and four.
    EXPECT_EQ(words(0xF010FFE0, 8), (std::vector<std::uint32_t>{0, 0, 0x300, crc_by_zlib(second), 0,
                                                                0xF0040000, 0x3000, crc_by_zlib(first)}))
        << "eight trailer words, last region first";
    EXPECT_EQ(firmware->fpga_version(), "3.12") << "models 11 and 12 take logic kind 2";
    for (const char* line_text :
         {"Looking for kernel file: ", "Transferred 9216 bytes", "Transferred 7168 bytes",
          "Updating main firmware 1%", "Updating main firmware 23%", "Updating main firmware 100%",
          "Transferred 13056 bytes"})
      EXPECT_TRUE(shown(line_text)) << line_text;
  }
}

TEST_F(KernelPathTest, NewerFirmwareSkipsTheKernelsAndAOneRegionImageEndsInFourWords) {
  open_model_12(Line::udp, "1.17");
  KernelPathFiles files;
  const Bytes image = firmware_image(FirmwareImageKind::main, "1.20", 0x1000);
  files.main = {{0x400, image}};
  place_kernel_path(files);
  // Taken before the update, as the kernel files are present and a wrong decision would write
  // them. 0x2000 bytes cover the whole 0x1C00-byte image and some space behind it.
  const Bytes primary_before = firmware->flash(0xF0010400, 0x2000);

  kv::probe::RESET_CABLE();

  ASSERT_TRUE(kv::probe::probe_update_performed());
  EXPECT_EQ(firmware->version_text(), "1.20");
  EXPECT_EQ(firmware->flash(0xF0010400, 0x2000), primary_before) << "no kernel written";
  EXPECT_FALSE(shown("Looking for kernel file: "));
  // The second word, which holds the next region's address in a two-region image, is zero here and
  // ends the chain.
  EXPECT_EQ(words(0xF010FFF0, 4), (std::vector<std::uint32_t>{0, 0, 0x1000, crc_by_zlib(image)}));
}

TEST_F(KernelPathTest, ARecordThatCrossesTheEndOfRegionOneGoesOnInRegionTwo) {
  open_model_12(Line::usb, "1.17");
  KernelPathFiles files;
  // One unbroken image that runs 0x180 bytes past the end of region 1, so the split has to be made
  // by the update and not by the file.
  const Bytes image = firmware_image(FirmwareImageKind::main, "1.20", 0x7FF00 - 0x400 + 0x180);
  files.main = {{0x400, image}};
  place_kernel_path(files);

  kv::probe::RESET_CABLE();

  ASSERT_TRUE(kv::probe::probe_update_performed());
  const std::size_t in_first = 0x7FF00 - 0x400;
  EXPECT_EQ(firmware->flash(0xF0090400, in_first), Bytes(image.begin(), image.begin() + in_first));
  // Region 1's data stops at 0xF010FF00 and the eight trailer words begin at 0xF010FFE0. The 0xE0
  // bytes between must stay erased, or overflow from the image would have been written towards the
  // trailer.
  EXPECT_EQ(firmware->flash(0xF010FF00, 0xE0), Bytes(0xE0, 0xFF)) << "nothing past the region's end";
  EXPECT_EQ(firmware->flash(0xF0040000, 0x180), Bytes(image.begin() + in_first, image.end()));
  EXPECT_EQ(words(0xF010FFE0, 8)[2], 0x180u);
}

TEST_F(KernelPathTest, ALockedBlockRefusesItsEraseAndTheProgrammerKeepsRunning) {
  // Version 1.14 is older than the versions that get the unlock, while the store has locking on,
  // so the erase request reaches a block that is still locked.
  open_model_12(Line::udp, "1.14");
  KernelPathFiles files;
  files.main = {{0x400, firmware_image(FirmwareImageKind::main, "1.20", 0x1000)}};
  place_kernel_path(files);

  kv::probe::RESET_CABLE();

  EXPECT_TRUE(shown("Failed Erasing Main Kernel Firmware."));
  EXPECT_TRUE(kv::probe::firmware_update_given_up()) << "two attempts";
  // Refused erases have their own counter. Together with zero real erases this shows that the
  // request was sent and turned down, not skipped.
  EXPECT_GT(firmware->observed().refused_erases, 0);
  EXPECT_EQ(firmware->observed().erases, 0);
  EXPECT_EQ(firmware->running_image_name(), "MAIN");
  EXPECT_EQ(firmware->version_text(), "1.14");
}

TEST_F(KernelPathTest, ImagesThatCannotBeWrittenAreRefusedBeforeAnythingIsErased) {
  struct Case {
    const char* name;
    std::vector<Chunk> main;
    int kernel_mode;
    const char* reason;
  };
  const Bytes image = firmware_image(FirmwareImageKind::main, "1.20", 0x1000);
  // Region 2 has 0x50000 bytes from 0xF0040000 up to the main area at 0xF0090000, so 0x50100 bytes
  // would run into region 1. In the gap case the first chunk ends at 0x1400 and the next starts at
  // 0x2000. The last case has a good main image and fails on the kernel's permissions alone.
  const std::vector<Case> cases{
      {"a record at 0xCFE00", {{0x400, image}, {0xCFE00, Bytes(16, 1)}}, 0644, "too big"},
      {"more than two regions hold", {{0x400, image}, {0x7FF00, Bytes(0x50100, 2)}}, 0644, "too big"},
      {"a gap in region 1", {{0x400, image}, {0x2000, Bytes(16, 3)}}, 0644, "is not one block"},
      {"data below the checked start", {{0x100, Bytes(16, 4)}, {0x400, image}}, 0644, "is not one block"},
      {"a kernel others may write", {{0x400, image}}, 0666, "writable by others"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    restart_library();
    // With 1.16 the kernels would be rewritten first. Zero erases therefore prove that the main
    // image is checked before the kernel step begins, not merely before its own turn.
    open_model_12(Line::udp, "1.16");
    KernelPathFiles files;
    files.main = c.main;
    place_kernel_path(files);
    // Changed after `place_kernel_path`, which sets 0644 on all three files. Just the primary
    // kernel gets the case's mode.
    ASSERT_EQ(chmod((support.path() + "/halberdsap12kernel.001").c_str(), static_cast<mode_t>(c.kernel_mode)),
              0);
    kv::probe::RESET_CABLE();
    expect_nothing_erased();
    EXPECT_TRUE(shown(c.reason));
    EXPECT_EQ(firmware->version_text(), "1.16");
  }
}

TEST_F(KernelPathTest, ABrokenPrimaryAreaStopsTheUpdateBeforeTheMainImage) {
  open_model_12(Line::udp, "1.17");
  // The address is 0x100 bytes into the primary kernel, so its stored CRC no longer matches.
  // Version 1.17 skips the kernel step, which would otherwise overwrite the damage.
  firmware->damage(0xF0010500);
  KernelPathFiles files;
  files.main = {{0x400, firmware_image(FirmwareImageKind::main, "1.20", 0x1000)}};
  place_kernel_path(files);
  kv::probe::RESET_CABLE();
  EXPECT_TRUE(shown("Corrupted manufacturing image, please contact Kelvane"));
  EXPECT_EQ(firmware->observed().erases, 0);
  EXPECT_EQ(firmware->version_text(), "1.17");
}

TEST_F(KernelPathTest, AMainImageThatBreaksOffLeavesThePrimaryKernelRunningAndTheNextSessionFinishesIt) {
  open_model_12(Line::udp, "1.17");
  // Replaces the 1.00 kernel from `open_model_12`. The distinct version 1.18 lets the test see
  // which image answers after the failure.
  firmware->install_primary_kernel("1.18");
  KernelPathFiles files;
  const Bytes image = firmware_image(FirmwareImageKind::main, "1.20", 0x4000);
  files.main = {{0x400, image}};
  place_kernel_path(files);
  // The image covers 0xF0090400 to 0xF0094400, so programming fails 0x1C00 bytes in, after the
  // erase and with part of the data already written.
  firmware->fail_programs_at(0xF0092000);

  kv::probe::RESET_CABLE();

  EXPECT_TRUE(shown("Error occured during programming firmware."));
  EXPECT_TRUE(kv::probe::firmware_update_given_up());
  EXPECT_FALSE(kv::probe::hs_error_good());
  EXPECT_EQ(firmware->running_image_name(), "PRIMARY") << "the main area is erased, its trailer gone";
  EXPECT_EQ(firmware->version_text(), "1.18");

  restart_library();
  firmware->fail_programs_at(std::nullopt);
  // The connection steps are repeated by hand because `open_programmer` would create a fresh
  // store, and the half-written flash is what this session has to recover from.
  kv::ethernet::set_configured_device_port(server->port());
  kv::ethernet::internal::set_discovery_wait(2000, 1);
  kv::transport::invalidate_port_list();
  kv::transport::refresh_port_list();
  ASSERT_TRUE(kv::transport::LOAD_PORT_DRIVER(41));
  kv::probe::RESET_CABLE();
  EXPECT_TRUE(kv::probe::probe_update_performed());
  EXPECT_EQ(firmware->running_image_name(), "MAIN");
  EXPECT_EQ(firmware->flash(0xF0090400, image.size()), image);
}

TEST_F(ProgrammerFirmwareTest, TheFpgaStepStartsOnlyForANewerDesignAndFailsWhenItDoesNotTake) {
  struct Case {
    const char* name;
    std::uint8_t device_kind;
    const char* update_version;
    bool updated;
    const char* line;
  };
  // `updated` is the result of the whole update. It is true for the same design because the main
  // firmware was still renewed, and false for the wrong kind although that main image went in
  // before the FPGA step failed.
  const Case cases[] = {
      {"a newer design", 1, "3.12", true, "Successfully upgraded the FPGA design."},
      {"the same design", 1, "3.10", true, "FPGA Version is 3.10"},
      {"a design for the other kind", 2, "3.12", false,
       "Failed Updating FPGA design, resetting device.  Please try again."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    restart_library();
    kvemu::sap::ProgrammerFirmwareConfig store;
    store.generation = FlashGeneration::classic;
    store.fpga_kind = c.device_kind;
    store.fpga_update_version = c.update_version;
    open_programmer(Line::udp, programmer(1), store);
    firmware->install_main_image(FirmwareImageKind::main, "7.40");
    place("halberdmaxapp.745", {{0x400, firmware_image(FirmwareImageKind::main, "7.45", 0x800)}});
    kv::probe::RESET_CABLE();
    EXPECT_EQ(kv::probe::probe_update_performed(), c.updated);
    EXPECT_TRUE(shown(c.line));
    // Counts attempts, not successes: the design for the other kind is started too, and the check
    // below shows that the version stays at 3.10. With equal versions no attempt is made.
    EXPECT_EQ(firmware->observed().fpga_updates > 0, std::string(c.update_version) != "3.10");
    EXPECT_EQ(firmware->fpga_version(), c.updated ? c.update_version : "3.10");
  }
}

}  // namespace
}  // namespace probetest

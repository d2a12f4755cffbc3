// The probe firmware update end to end: RESET_CABLE on the emulated USB
// probe finds a newer image in its support folder and rewrites the probe's
// update block; refused images and folders, failures and their retry, and
// the boot-region decision.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "assistant_host.h"
#include "image_cuts.h"
#include "image_writer.h"
#include "kv/assembly/debug_library.h"
#include "kv/dbinfo/per_core.h"
#include "kv/host_settings.h"
#include "kv/probe/firmware_image.h"
#include "kv/probe/firmware_update.h"
#include "kv/probe/firmware_writers.h"
#include "kv/probe/probe_commands.h"
#include "kv/probe/probe_contact.h"
#include "kv/probe/probe_protocol.h"
#include "kv/probe/update_block.h"
#include "probe_fixture.h"

namespace probetest {
namespace {

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// One notice of the update to the host, decoded.
struct Notice {
  std::uint16_t request = 0;
  std::uint8_t kind = 0;
  std::vector<std::string> texts;
  // The two single bytes of a start or finish notice in wire order; it stays empty for a status
  // notice.
  std::vector<std::uint8_t> bytes;
};

// Bodies whose first word is not 7 are skipped. The fields must be read in wire order, and three
// layouts occur: request 2 has eight strings and then two bytes, kind 2 has two bytes and then two
// strings, and the rest have one string.
std::vector<Notice> update_notices(const AssistantHost& host) {
  std::vector<Notice> notices;
  for (const Bytes& body : host.request_bodies()) {
    BodyReader r(body);
    if (r.word() != 7) continue;
    Notice n;
    n.request = r.word();
    n.kind = r.byte();
    if (n.request == 2) {
      for (int i = 0; i < 8; ++i) n.texts.push_back(r.string());
      // A braced list evaluates its elements from left to right, so the two reads take the bytes
      // in the order they were sent.
      n.bytes = {r.byte(), r.byte()};
    } else if (n.kind == 2) {
      n.bytes = {r.byte(), r.byte()};
      n.texts = {r.string(), r.string()};
    } else {
      n.texts = {r.string()};
    }
    notices.push_back(n);
  }
  return notices;
}

// Counts exact matches of the whole text. Request and kind are tested first, so the texts of start
// and finish notices are not compared.
int status_count(const std::vector<Notice>& notices, const std::string& text) {
  int n = 0;
  for (const Notice& notice : notices)
    n += notice.request == 1 && notice.kind == 1 && notice.texts[0] == text;
  return n;
}

// The line goes between the last data record and the S8 record, since a reader may stop at the
// termination. Adding 1 steps over the line feed that was matched, so the text must hold an S8
// line that is not its first.
std::string with_line_before_termination(std::string text, const std::string& line) {
  const std::size_t termination = text.rfind("\nS8");
  return text.insert(termination + 1, line + "\n");
}

bool shown(const kv::testing::FakeHost& host, const std::string& text) { return logged(host.output(), text); }

// Each test puts an image into the support folder, opens an emulated probe and calls RESET_CABLE,
// then compares the probe's counters, the notices the host received and the progress texts.
class FirmwareUpdateTest : public ProbeTest {
 protected:
  void SetUp() override {
#ifndef KV_UPDATE_IMAGE
    GTEST_SKIP() << "srec_cat is not installed: no update image";
#else
    host.answer({0xFF});
    kv::probe::set_update_progress_callback([this](const std::string& text) { progress.push_back(text); });
#endif
  }

  // A fresh library load with an empty support folder and no probe.
  void restart_with_empty_folder() {
    // The folder is made anew so that no image of an earlier case can be found. Mode 0700 matters,
    // because a folder others may write is refused and each case would then pass or fail for the
    // wrong reason.
    std::filesystem::remove_all(support.path());
    ASSERT_TRUE(std::filesystem::create_directory(support.path()));
    ASSERT_EQ(chmod(support.path().c_str(), 0700), 0);
    restart_library();
    // The callback is registered again because the library has just been loaded afresh.
    kv::probe::set_update_progress_callback([this](const std::string& text) { progress.push_back(text); });
  }

  // The probe runs firmware 9.12 from its update block, its ROM holds 9.01.
  void open_probe_with_912(const std::string& identification = "Kelvane,USB-TH-ARM,P123,REV C") {
    open_probe({}, identification);
    probe->firmware().put_original_firmware("9.01");
    probe->firmware().put_updated_firmware("9.12");
    // Taken after both firmwares are in place, as expect_probe_untouched compares the block with
    // this copy byte for byte.
    block_before = probe->firmware().update_block();
  }

  // Wraps S-record text into an image file, so a test can alter the text first. The version the
  // search sees comes from the name alone, whatever the text holds.
  void place_image(const std::string& name, const std::string& text) {
    const std::string path = support.path() + "/" + name;
    ASSERT_TRUE(kvimage::write_image(path, text, kvimage::Mode::plain));
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
  }
  // Copies the ready image unchanged; the default extension .916 makes it newer than the probe's
  // 9.12.
  void place_update_image(const std::string& name = "tethra_arm.916") {
#ifdef KV_UPDATE_IMAGE
    const std::string path = support.path() + "/" + name;
    std::filesystem::copy_file(KV_UPDATE_IMAGE, path);
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
#endif
  }
  std::string update_text() const {
#ifdef KV_UPDATE_SREC
    return read_text(KV_UPDATE_SREC);
#else
    return {};
#endif
  }

  // Needs open_probe_with_912 before it, which fills block_before. Besides the unchanged block it
  // demands that the probe was never booted into its original firmware, which is the first step of
  // an update, and that the host got no notice.
  void expect_probe_untouched() {
    const auto& seen = probe->firmware().observed();
    EXPECT_EQ(seen.boots_original, 0);
    EXPECT_EQ(seen.page_erases, 0);
    EXPECT_EQ(seen.programs, 0);
    EXPECT_EQ(probe->firmware().running(), kvemu::RunningFirmware::updated);
    EXPECT_EQ(probe->firmware().update_block(), block_before);
    EXPECT_TRUE(update_notices(host).empty());
    EXPECT_EQ(kv::probe::interface_minor_rev(), 12);
  }

  AssistantHost host{sandbox.host};
  std::vector<std::string> progress;
  std::vector<std::uint8_t> block_before;
};

TEST_F(FirmwareUpdateTest, ANewerImageRewritesTheProbeAndItRebootsIntoTheNewFirmware) {
  open_probe_with_912();
  place_update_image();
  kv::probe::RESET_CABLE();

  ASSERT_TRUE(kv::probe::hs_error_good());
  EXPECT_TRUE(kv::probe::probe_update_performed());
  EXPECT_EQ(probe->firmware().running(), kvemu::RunningFirmware::updated);
  EXPECT_EQ(kv::probe::read_probe_firmware_version(), 916) << "the probe runs the new firmware";
  EXPECT_EQ(kv::probe::interface_major_rev(), 9);
  EXPECT_EQ(kv::probe::interface_minor_rev(), 16);
  std::ifstream bin(KV_UPDATE_BIN, std::ios::binary);
  std::vector<std::uint8_t> expected((std::istreambuf_iterator<char>(bin)), std::istreambuf_iterator<char>());
  const std::vector<std::uint8_t> block = probe->firmware().update_block();
  ASSERT_EQ(block.size(), 0x4000u);
  // Only as many bytes as the binary file has are compared. The key and the checksum at the
  // block's end are checked separately below.
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), block.begin()))
      << "the block holds the image, gaps 0xFF";
  EXPECT_EQ(block[0x3FFE], 0x88) << "key";
  EXPECT_TRUE(probe->firmware().updated_firmware_valid()) << "and the checksum behind it";

  const auto& seen = probe->firmware().observed();
  EXPECT_EQ(seen.page_erases, 32);
  EXPECT_EQ(seen.block_erases, 1);
  // 0x4000 bytes in 256 writes make 64 bytes each. The key and the checksum follow in a write of
  // their own, so a block whose programming broke off earlier does not count as valid firmware.
  EXPECT_EQ(seen.programs, 256 + 1) << "256 blocks, then the key and the checksum in one write";
  EXPECT_EQ(seen.boots_original, 1);

  const std::vector<Notice> notices = update_notices(host);
  // Guards front() and back(), and makes sure that at least one status notice can lie between
  // start and finish.
  ASSERT_GE(notices.size(), 3u);
  const Notice& start = notices.front();
  EXPECT_EQ(start.request, 2);
  // The original firmware 901 appears here as "9.1", without the leading zero that the status line
  // further down shows as 9.01.
  EXPECT_EQ(start.texts,
            (std::vector<std::string>{
                "Updating firmware of Kelvane Interface...",
                "Interface hardware detected with old firmware. Updating...      (Please Wait)",
                "Original Firmware:", "Current Firmware:", "Update Firmware:", "9.1", "9.12", "9.16"}));
  EXPECT_EQ(start.bytes, (std::vector<std::uint8_t>{0, 0})) << "kind code of a USB probe, notice state";
  const Notice& finish = notices.back();
  EXPECT_EQ(finish.kind, 2);
  EXPECT_EQ(finish.bytes, (std::vector<std::uint8_t>{0xFF, 1}));
  EXPECT_EQ(finish.texts, (std::vector<std::string>{"Firmware update successful.", "9.16"}));
  EXPECT_EQ(status_count(notices, "Updating Tethra Firmware ..."), 256);
  EXPECT_EQ(status_count(notices, "Success. Version is 901."), 1)
      << "booted into the original firmware first";
  EXPECT_EQ(status_count(notices, "Tethra Cable Rom Versions - 9.16(Updated)/9.01(Original)"), 1);
  // The image is loaded once more, directly, to learn how many object records it has; the expected
  // number of verify messages is worked out from that.
  ASSERT_TRUE(kv::probe::load_firmware_image(KV_UPDATE_IMAGE));
  std::uint32_t address = 0;
  std::uint16_t length = 0;
  kv::probe::ObjectRun bytes{};
  int records = 0;
  kv::dbinfo::rewind_object_records();
  while (kv::dbinfo::next_object_record(address, length, bytes)) ++records;
  ASSERT_GT(records, 11);
  // The division rounds up: 12 records give 22 / 11 = 2 messages, for the first and the twelfth
  // record.
  EXPECT_EQ(status_count(notices, "Verifying Firmware ..."), (records + 10) / 11)
      << "the first record and every eleventh";
  EXPECT_TRUE(shown(sandbox.host, "All steps completed successfully."));
  EXPECT_TRUE(shown(sandbox.host, "Kelvane Interface detected - Flash Version 9.12"));

  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.front(), "Updating Application to firmware version 9.16...");
  EXPECT_EQ(progress.back(), " Firmware update successful. ");
  EXPECT_GT(std::count(progress.begin(), progress.end(), "."), 256);

  // The folder still holds the image, so an unchanged count shows that the check runs once per
  // library load. That is why the tests with several cases restart the library before each one.
  const std::size_t notices_before = host.request_bodies().size();
  kv::probe::RESET_CABLE();
  EXPECT_EQ(host.request_bodies().size(), notices_before) << "no second check while the library stays loaded";
}

TEST_F(FirmwareUpdateTest, AFolderOthersMayWriteOrAnImageWithOneBadChecksumLeavesTheProbeUntouched) {
  open_probe_with_912();
  place_update_image();
  // The image itself is good and newer, so the folder's mode is the only ground for refusing it.
  ASSERT_EQ(chmod(support.path().c_str(), 0777), 0);
  kv::probe::RESET_CABLE();
  expect_probe_untouched();

  restart_with_empty_folder();
  std::string text = update_text();
  // Starting at the middle of the text picks a data record that has many good ones before it, so
  // the reader must drop what it has already taken in.
  const std::size_t line = text.find("\nS2", text.size() / 2);
  ASSERT_NE(line, std::string::npos);
  // line is the line feed before the record, so the search starts at its S and finds the line's
  // own end. The character before that end is the last checksum digit.
  const std::size_t checksum = text.find('\n', line + 1) - 1;
  // The replacement is again a hexadecimal digit, so the record stays well formed and only its
  // checksum is wrong.
  text[checksum] = text[checksum] == '0' ? '1' : '0';
  place_image("tethra_arm.916", text);
  open_probe_with_912();
  kv::probe::RESET_CABLE();
  expect_probe_untouched();
  EXPECT_TRUE(shown(sandbox.host, "record checksum wrong"));
  // A refused image is not a failed attempt and does not use up the retry.
  EXPECT_FALSE(kv::probe::firmware_update_given_up());
}

TEST_F(FirmwareUpdateTest, AnImageCutShortIsRefusedBeforeAnythingIsErased) {
  const std::string text = update_text();
  for (const ImageCut& cut : image_cuts(text)) {
    SCOPED_TRACE(cut.name);
    restart_with_empty_folder();
    const std::string path = support.path() + "/tethra_arm.916";
    ASSERT_TRUE(write_cut_image(path, text, cut.kept, kvimage::Mode::plain));
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    open_probe_with_912();
    kv::probe::RESET_CABLE();
    // A cut that takes only the last line feed leaves every record whole, so here the update has
    // to go through.
    if (cut.loses_nothing) {
      EXPECT_TRUE(kv::probe::probe_update_performed());
      EXPECT_EQ(kv::probe::read_probe_firmware_version(), 916);
      EXPECT_TRUE(probe->firmware().updated_firmware_valid());
      continue;
    }
    expect_probe_untouched();
    EXPECT_TRUE(shown(sandbox.host, "Firmware update file " + path + " refused: "));
  }
}

TEST_F(FirmwareUpdateTest, ImagesThatAreNotNewerOrDoNotFitTheBlockAreNotWritten) {
  struct Case {
    const char* name;
    std::string file;
    std::string text;
    // Null where the file is passed over by its name or version and the case expects no particular
    // message.
    const char* message;
  };
  // The first three cases differ only in the file name, and .0911 reads as 911, below 912. In the
  // last one, 920 is new enough, but 32 bytes at 0xF7FF0 end at 0xF800F, so the first 16 lie below
  // the block's start at 0xF8000.
  const std::vector<Case> cases{
      {"the same version", "tethra_arm.912", update_text(), nullptr},
      {"an older version", "tethra_arm.0911", update_text(), nullptr},
      {"an image of another probe kind", "tethra_fx.999", update_text(), nullptr},
      {"data below the block", "tethra_arm.920",
       with_line_before_termination(update_text(), kvimage::srecord(2, 0xF7FF0, std::vector<std::uint8_t>(32, 0xAB))),
       "data at $000F7FF0 lies outside the update block"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    restart_with_empty_folder();
    place_image(c.file, c.text);
    open_probe_with_912();
    kv::probe::RESET_CABLE();
    expect_probe_untouched();
    if (c.message) {
      EXPECT_TRUE(shown(sandbox.host, c.message));
    }
  }
}

TEST_F(FirmwareUpdateTest, AFailedEraseIsTriedThreeTimesThenTheAttemptIsRepeatedOnce) {
  open_probe_with_912();
  place_update_image();
  // Three results are queued for this page and the first attempt uses them all up in its three
  // tries. The second attempt finds none left and succeeds.
  probe->firmware().fail_page_erase(64, {0x0102, 0x0102, 0x0102});
  kv::probe::RESET_CABLE();
  EXPECT_TRUE(shown(sandbox.host, "Flash Erase Failed. Result = $0102"));
  const std::vector<Notice> notices = update_notices(host);
  // The finish notices in the order sent. The failed one still names 9.12, the successful one
  // 9.16.
  std::vector<std::vector<std::string>> finishes;
  for (const Notice& n : notices)
    if (n.kind == 2) finishes.push_back(n.texts);
  EXPECT_EQ(finishes, (std::vector<std::vector<std::string>>{{"Firmware update failed.", "9.12"},
                                                             {"Firmware update successful.", "9.16"}}));
  EXPECT_EQ(probe->firmware().running(), kvemu::RunningFirmware::updated);
  EXPECT_EQ(kv::probe::read_probe_firmware_version(), 916);
  EXPECT_FALSE(kv::probe::firmware_update_given_up());
}

TEST_F(FirmwareUpdateTest, TwoFailedAttemptsGiveUpAndLeaveTheProbeOnItsOriginalFirmware) {
  open_probe_with_912();
  place_update_image();
  // The address is 0xF9900, the start of block 100 counted from 0, so part of the image is already
  // written when programming fails. Unlike the queued erase results, this failure also meets the
  // second attempt.
  probe->firmware().fail_program_at(0xF8000 + 64 * 100);
  kv::probe::RESET_CABLE();
  EXPECT_EQ(status_count(update_notices(host), "Updating Tethra Firmware : ERROR!!!"), 2);
  EXPECT_TRUE(kv::probe::firmware_update_given_up());
  EXPECT_FALSE(kv::probe::hs_error_good()) << "the next probe operation goes through the recovery";
  EXPECT_FALSE(kv::probe::probe_update_performed());
  EXPECT_EQ(probe->firmware().running(), kvemu::RunningFirmware::original);
  // Both attempts stopped before the write of key and checksum, which is why the probe stays on
  // its ROM firmware.
  EXPECT_FALSE(probe->firmware().updated_firmware_valid());

  // This call carries out the recovery and makes the probe usable again, now with 9.01 from its
  // ROM.
  kv::probe::RESET_CABLE();
  ASSERT_TRUE(kv::probe::hs_error_good()) << "the probe answers on its original firmware";
  EXPECT_EQ(kv::probe::interface_major_rev(), 9);
  EXPECT_EQ(kv::probe::interface_minor_rev(), 1);
  const int boots = probe->firmware().observed().boots_original;
  // The newer image is still in the folder and the check is called directly. An update would begin
  // by booting the original firmware, so an unchanged boot count shows that none was started.
  kv::probe::check_probe_firmware_files(support.path());
  EXPECT_EQ(probe->firmware().observed().boots_original, boots) << "given up for the library's life";
}

TEST_F(FirmwareUpdateTest, AProbeThatDoesNotComeBackOnTheImagesVersionFailsTheUpdate) {
  open_probe_with_912();
  place_update_image();
  // The block is written and valid, yet the probe keeps answering as 901. Success therefore
  // depends on the version read back after the reboot, and the error comes once for each of the
  // two attempts.
  probe->firmware().refuse_updated_boot();
  kv::probe::RESET_CABLE();
  EXPECT_TRUE(probe->firmware().updated_firmware_valid()) << "the block itself was written whole";
  EXPECT_EQ(status_count(update_notices(host), "Error. The probe runs firmware 901, not the image's 916."), 2);
  for (const Notice& n : update_notices(host)) {
    if (n.kind == 2) {
      EXPECT_EQ(n.texts.front(), "Firmware update failed.");
    }
  }
  EXPECT_FALSE(kv::probe::probe_update_performed());
  EXPECT_TRUE(kv::probe::firmware_update_given_up());
}

// Writes nothing, remembers which boot regions it was asked for.
class RecordingWriters final : public kv::probe::FirmwareWriters {
 public:
  bool update_embedded_probe_firmware() override { return false; }
  bool update_boot_region(std::uint8_t kind) override {
    regions.push_back(kind);
    // Reporting success is what lets probe_update_performed become true, so the test can compare
    // it with whether a region was recorded.
    return true;
  }
  bool write_programmer_image() override { return false; }
  bool run_programmer_kernel_update() override { return false; }
  bool update_programmer_logic() override { return false; }
  bool update_probe_logic(std::uint8_t) override { return false; }
  bool programmer_images_acceptable(std::string&) override { return true; }
  // The kinds in the order they were asked for.
  std::vector<std::uint8_t> regions;
};

TEST_F(FirmwareUpdateTest, ExtendedFirmwareUpdatesEachBootRegionThatHasANewerImage) {
  struct Case {
    const char* name;
    std::vector<std::string> files;
    bool application_requested;
    std::vector<std::uint8_t> regions;
  };
  // The probe reports 100 and 305, so .0101 and .0306 are newer by one and ask for regions 1 and
  // 4. When the probe requests its application, region 4 is written even from .0300, which is
  // older than 305.
  const std::vector<Case> cases{
      {"both newer", {"usbtrfsufbootens.0101", "usbtrfsufarmens.0306"}, false, {1, 4}},
      {"equal versions", {"usbtrfsufbootens.0100", "usbtrfsufarmens.0305"}, false, {}},
      {"the probe asks for its application", {"usbtrfsufarmens.0300"}, true, {4}},
      {"images of another subtype", {"usbtrfxufbootens.0999", "usbtrqrvens.0999"}, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    restart_with_empty_folder();
    for (const std::string& f : c.files) place_image(f, update_text());
    kvemu::ProbeModelConfig config;
    config.extended_firmware = true;
    config.extended_versions = {{1, 100}, {2, 305}};
    config.requests_application_update = c.application_requested;
    open_probe(config, "Kelvane,USB-TH-ARM (FS) USB-TH-UNIVERSAL,P7,REV C");
    RecordingWriters writers;
    // Installed after the restart and declared after writers, so it is destroyed first and the
    // library is not left with a pointer to a dead object.
    const kv::probe::ScopedFirmwareWriters installed(writers);
    kv::probe::RESET_CABLE();
    EXPECT_EQ(writers.regions, c.regions);
    EXPECT_EQ(kv::probe::probe_update_performed(), !c.regions.empty());
  }
}

TEST_F(FirmwareUpdateTest, WithoutWritersAProbeThatNeedsThemIsLeftAsItIs) {
  // The call returns the writers set before. Restore puts them back when the test ends, also when
  // a failed ASSERT leaves it early.
  kv::probe::FirmwareWriters* const assembled = kv::probe::set_firmware_writers(nullptr);
  struct Restore {
    kv::probe::FirmwareWriters* writers;
    ~Restore() { kv::probe::set_firmware_writers(writers); }
  } restore{assembled};
  for (const char* file : {"usbtrfsufbootens.0101", "tethra_universal.999"}) place_image(file, update_text());
  kvemu::ProbeModelConfig config;
  config.extended_firmware = true;
  config.extended_versions = {{1, 100}, {2, 305}};
  open_probe(config, "Kelvane,USB-TH-ARM (FS) USB-TH-UNIVERSAL,P7,REV C");
  kv::probe::RESET_CABLE();
  EXPECT_TRUE(kv::probe::hs_error_good());
  EXPECT_FALSE(kv::probe::probe_update_performed());
  EXPECT_TRUE(update_notices(host).empty());

  restart_with_empty_folder();
  // Repeated after the restart, so that this half also runs without writers. The image .999 is
  // newer than 9.12 and matches the FX probe, which leaves the absent writers as the reason
  // nothing is written.
  kv::probe::set_firmware_writers(nullptr);
  place_image("tethra_fx.999", update_text());
  open_probe_with_912("Kelvane,USB-TH-ARM FX,P124,REV C");
  kv::probe::RESET_CABLE();
  expect_probe_untouched();
}

}  // namespace
}  // namespace probetest

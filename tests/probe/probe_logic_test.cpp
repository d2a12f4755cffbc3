// The logic programmers of the FX probes against the emulated probe's logic
// device: the program bytes and the reply bit order, the MAX 10 page table,
// whole logic updates from a firmware image (classic update and boot region)
// whose result equals the image, and the steps that fail.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "image_writer.h"
#include "kv/probe/firmware_image.h"
#include "kv/probe/probe_commands.h"
#include "kv/probe/probe_contact.h"
#include "kv/probe/probe_logic.h"
#include "kv/probe/probe_protocol.h"
#include "kv/probe/scrambled_channel_format.h"
#include "kv/probe/update_block.h"
#include "kvemu/probe/boot_region_firmware.h"
#include "kvemu/probe/logic_device.h"
#include "probe_fixture.h"

namespace probetest {
namespace {

using kv::probe::TMAX10_programmer;
using kv::probe::TMAXII_programmer;

constexpr const char* kFxProbe = "Kelvane,USB-TH-ARM FX,P124,REV C";

// The seed makes the bytes the same on each run. Callers give different seeds to different pages,
// so data that lands in the wrong page is noticed.
Bytes random_bytes(std::size_t n, unsigned seed) {
  std::mt19937 random(seed);
  Bytes b(n);
  for (auto& x : b) x = static_cast<std::uint8_t>(random());
  return b;
}

// The CPLD image: its first four words stay erased for the done pattern.
Bytes max_ii_image() {
  Bytes image = random_bytes(TMAXII_programmer::kImageSize, 7);
  // Eight bytes are the four 16-bit words; 0xFF is the erased state.
  std::fill_n(image.begin(), 8, 0xFF);
  return image;
}

// The CPLD after a finished update: the image with the done pattern in front.
Bytes max_ii_configured(Bytes image) {
  const Bytes done{0x6B, 0xFF, 0xFF, 0xFF, 0xBF, 0xFC, 0xF9, 0xE7};
  // Overwrites just the eight bytes that max_ii_image left erased, so the rest of the flash must
  // equal the image byte for byte.
  std::copy(done.begin(), done.end(), image.begin());
  return image;
}

TEST(LogicDeviceModel, RepliesCarryTheLastCapturedBitInBit15) {
  kvemu::LogicDevice device(kvemu::LogicFamily::max_10);
  // Reset (IDCODE selected), to Shift-DR, 16 + 12 + 4 clocks of the 32-bit IDCODE.
  const Bytes program{0, 5, 9, 0,  0, 0, 0xFF, 3, 0, 0, 0, 1,    16,  0,
                      0, 0, 0, 12, 0, 0, 0,    0, 4, 0, 0, 0x00, 0x08};
  // The program starts with the item count, 5, followed by five bytes per item: clocks, TDI and
  // TMS, high byte first. TMS is sent lowest bit first: 0x00FF over 9 clocks is eight ones and a
  // zero, which resets and goes to idle; 1 over 3 clocks is 1, 0, 0, which reaches Shift-DR.
  const auto words = device.play(program);
  ASSERT_TRUE(words);
  // There is one reply word per item, so the IDCODE starts at index 2. Its parts give 0x20DD, then
  // 0x318 moved up to 0x3180, then 0.
  const std::uint32_t idcode = 0x031820DD;
  EXPECT_EQ((*words)[2], idcode & 0xFFFF) << "16 clocks: the first bit in bit 0";
  EXPECT_EQ((*words)[3], ((idcode >> 16) & 0x0FFF) << 4) << "12 clocks: the first bit in bit 4";
  EXPECT_EQ((*words)[4], (idcode >> 28) << 12);
  EXPECT_EQ(device.state(), kvemu::TapState::exit1_dr) << "TMS high on the last clock";
  // The count says 2 but a single item follows, so the model refuses the program as a whole.
  EXPECT_FALSE(device.play(Bytes{0, 2, 9, 0, 0, 0, 0xFF})) << "a program shorter than its count";
  EXPECT_FALSE(device.play(Bytes{0, 1, 17, 0, 0, 0, 0})) << "more than 16 clocks";
}

TEST(Max10PageTable, HoldsEveryMultipleOf64ItNeedsOnceAndEndsAtZero) {
  const auto& table = TMAX10_programmer::kPageFlashAddresses;
  ASSERT_EQ(table.size(), 157u);
  // The set drops duplicates, so a size of 157 again proves that no address occurs twice.
  const std::set<std::uint32_t> distinct(table.begin(), table.end());
  EXPECT_EQ(distinct.size(), 157u);
  for (const std::uint32_t a : table) {
    EXPECT_EQ(a % 64, 0u) << a;
    EXPECT_LT(a, 16384u) << a;
  }
  EXPECT_EQ(table[0], 1024u);
  EXPECT_EQ(table[8], 512u);
  EXPECT_EQ(table[156], 0u) << "the page FinalizeLogic writes";
}

class ProbeLogicTest : public ProbeTest {
 protected:
  // Makes a new logic device on each call, so nothing programmed by an earlier case is left in it.
  // The device is attached after the probe is open, so a test can look at both.
  void open_fx_probe(kvemu::LogicFamily family, kvemu::ProbeModelConfig config = {}) {
    open_probe(config, kFxProbe);
    logic = std::make_shared<kvemu::LogicDevice>(family);
    probe->attach_logic_device(logic);
  }
  // The object-data list holds `text` as a loaded image.
  void load(const std::string& text) {
    // The same file is written again on each call, so a later load replaces the earlier image, as
    // the verify test needs.
    const std::string path = support.path() + "/logic.img";
    ASSERT_TRUE(kvimage::write_image(path, kvimage::terminated(text), kvimage::Mode::plain));
    ASSERT_TRUE(kv::probe::load_firmware_image(path));
  }
  // Picks the logic programs out of the new requests: escape 7 with 159 for the plain channel or
  // 175 for the scrambled one. The size check comes first because shorter requests have no second
  // byte.
  std::vector<Bytes> logic_programs() const {
    std::vector<Bytes> out;
    for (const Bytes& r : new_requests())
      if (r.size() >= 2 && r[0] == 7 && (r[1] == 159 || r[1] == 175)) out.push_back(r);
    return out;
  }
  bool shown(const std::string& text) const { return logged(sandbox.host.output(), text); }

  std::shared_ptr<kvemu::LogicDevice> logic;
};

TEST_F(ProbeLogicTest, TheCpldProgramsAreTheItemsOfTheirScans) {
  open_fx_probe(kvemu::LogicFamily::max_ii);
  load(kvimage::srecord_lines(TMAXII_programmer::kImageStart, max_ii_image()));
  TMAXII_programmer cpld;
  clear_requests();
  ASSERT_TRUE(cpld.InitializeLogic());
  ASSERT_TRUE(cpld.EraseLogic());
  const std::vector<Bytes> programs = logic_programs();
  // One program comes from the initialising and three from the erasing, which agrees with the
  // three erases the device counts below.
  ASSERT_EQ(programs.size(), 4u);
  // After 7, 159 and the count 4, TMS 6 over 5 clocks is 0, 1, 1, 0, 0 and leads from idle to
  // Shift-IR. The instruction takes 10 clocks with TMS 0x0200, high on the tenth to leave the
  // shift state, and TMS 1 over 4 clocks returns to idle.
  EXPECT_EQ(programs[0],
            (Bytes{7, 159, 0, 4, 9, 0, 0, 0, 0xFF, 5, 0, 0, 0, 6, 10, 0x02, 0xCC, 0x02, 0x00, 4, 0, 0, 0, 1}))
      << "reset, to Shift-IR, ISC enable, back";
  // Nine items: an instruction scan, a data scan and another instruction scan of three items each.
  // TMS 2 over 4 clocks is 0, 1, 0, 0, from idle to Shift-DR; 0x2000 raises TMS on the last of the
  // 14 address clocks.
  EXPECT_EQ(programs[1], (Bytes{7, 159, 0, 9, 5, 0,  0,    0,    6,    10,   0x02, 0x03, 0x02, 0x00, 4, 0, 0,
                                0, 1,   4, 0, 0, 0,  2,    14,   0x00, 0x21, 0x20, 0x00, 4,    0,    0, 0, 1,
                                5, 0,   0, 0, 6, 10, 0x02, 0xF2, 0x02, 0x00, 4,    0,    0,    0,    1}))
      << "the address 0x21 scanned in 14 bits, then the erase";
  EXPECT_TRUE(logic->programming());
  EXPECT_EQ(logic->observed().erases, 3);

  TMAXII_programmer variant(true);
  clear_requests();
  variant.InitializeLogic();
  ASSERT_EQ(logic_programs().size(), 1u);
  EXPECT_EQ(logic_programs()[0][1], 175) << "16 higher and on the scrambled channel";
  // That is 28 bytes: two command bytes, four of the random word, two of the item count and four
  // items of five bytes.
  EXPECT_EQ(logic_programs()[0].size(), 2u + 4u + 2u + 4u * 5u) << "with the random word";
}

// The items of one scrambled program in clear: (clocks, TDI, TMS) each.
std::vector<std::array<std::uint16_t, 3>> scrambled_items(const Bytes& request) {
  namespace channel = kv::probe::scrambled_channel;
  // Bytes 2 to 5 hold the random word, high byte first, and the key is derived from it. The
  // scrambled part starts at byte 6, so the position handed to unscramble is counted from there.
  const std::uint32_t word = std::uint32_t{request[2]} << 24 | std::uint32_t{request[3]} << 16 |
                             std::uint32_t{request[4]} << 8 | request[5];
  Bytes program;
  for (std::size_t i = 6; i < request.size(); ++i)
    program.push_back(channel::unscramble(channel::key_of(word), i - 6, request[i]));
  std::vector<std::array<std::uint16_t, 3>> items;
  // Starts behind the two count bytes and takes full items alone. A cut-off last item is dropped
  // here and then shows as a wrong count below.
  for (std::size_t at = 2; at + 5 <= program.size(); at += 5)
    items.push_back({program[at], static_cast<std::uint16_t>(program[at + 1] << 8 | program[at + 2]),
                     static_cast<std::uint16_t>(program[at + 3] << 8 | program[at + 4])});
  EXPECT_EQ(program[0] << 8 | program[1], static_cast<int>(items.size())) << "the item count";
  return items;
}

TEST_F(ProbeLogicTest, TheFpgaHelpersAreOneScrambledScanEach) {
  using Items = std::vector<std::array<std::uint16_t, 3>>;
  open_fx_probe(kvemu::LogicFamily::max_10);
  load(kvimage::srecord_lines(TMAX10_programmer::kImageStart, random_bytes(16, 4)));
  TMAX10_programmer fpga;
  logic->set_device_word(0x1E0A5A5A);
  // Sent before the clearing, so it does not count among the six programs examined below.
  fpga.shift_instruction(0x2CC);
  clear_requests();
  fpga.shift_instruction(0x203);
  fpga.shift_address(0x500008);
  fpga.shift_instruction(0x205);
  const std::uint32_t read = fpga.shift_data_word(0x89ABCDEF);
  fpga.shift_instruction(0x307);
  const std::uint16_t status = fpga.shift_status_bit(1);
  const std::vector<Bytes> programs = logic_programs();
  // Three instructions, the address, the data word and the status bit, one program for each call,
  // in the order of the calls.
  ASSERT_EQ(programs.size(), 6u);
  for (const Bytes& p : programs) EXPECT_EQ(p[1], 175) << "every helper on the scrambled channel";
  // TMS 0x200 is bit 9, the last of the 10 instruction clocks.
  EXPECT_EQ(scrambled_items(programs[0]), (Items{{5, 0, 6}, {10, 0x203, 0x200}, {4, 0, 1}}));
  // 0x500008 is split into 0x0008 and 0x50, together 23 bits; TMS 0x40 is bit 6, the last of the 7
  // clocks.
  EXPECT_EQ(scrambled_items(programs[1]), (Items{{3, 0, 1}, {16, 0x0008, 0}, {7, 0x50, 0x40}, {4, 0, 1}}))
      << "the address's low 16 bits, then 7 more with TMS on the last";
  // The word goes out low half first, 0xCDEF and then 0x89AB, and TMS 0x8000 rises on the 32nd
  // clock alone.
  EXPECT_EQ(scrambled_items(programs[3]),
            (Items{{3, 0, 1}, {16, 0xCDEF, 0}, {16, 0x89AB, 0x8000}, {4, 0, 1}}));
  // A scan of one bit: the value 1 is on TDI, and TMS is already high because the first clock is
  // also the last.
  EXPECT_EQ(scrambled_items(programs[5]), (Items{{3, 0, 1}, {1, 1, 1}, {4, 0, 1}}));
  EXPECT_EQ(read, 0x1E0A5A5Au) << "the word at the address, low half from the second reply word";
  EXPECT_EQ(status & 1, 1) << "the status bit of the last erase or program";
}

TEST_F(ProbeLogicTest, EveryLogicTypeProgramsItsDeviceAndTheDeviceHoldsTheImage) {
  struct Case {
    const char* name;
    std::uint8_t type;
    kvemu::LogicFamily family;
  };
  const Case cases[] = {
      {"CPLD", 0, kvemu::LogicFamily::max_ii},
      {"CPLD, scrambled", 1, kvemu::LogicFamily::max_ii},
      {"FPGA", 2, kvemu::LogicFamily::max_10},
  };
  const Bytes cpld = max_ii_image();
  // Page 3, a record across the end of page 10 into page 11, and page 156.
  const Bytes page3 = random_bytes(2048, 3);
  // The record starts 40 bytes before page 11, so 40 of its bytes belong to page 10 and the other
  // 60 to page 11.
  const Bytes across = random_bytes(100, 10);
  const Bytes page156 = random_bytes(2048, 156);
  const std::string fpga_text =
      kvimage::srecord_lines(TMAX10_programmer::kImageStart + 3 * 2048, page3) +
      kvimage::srecord_lines(TMAX10_programmer::kImageStart + 11 * 2048 - 40, across) +
      kvimage::srecord_lines(TMAX10_programmer::kImageStart + 156 * 2048, page156);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh library per case keeps output, such as the "Success." looked for below, from being
    // carried over from the case before.
    restart_library();
    open_fx_probe(c.family);
    load(c.family == kvemu::LogicFamily::max_ii ? kvimage::srecord_lines(TMAXII_programmer::kImageStart, cpld)
                                                : fpga_text);
    ASSERT_TRUE(kv::probe::update_probe_logic(c.type));
    EXPECT_TRUE(shown("Success."));
    EXPECT_TRUE(logic->configured());
    EXPECT_FALSE(logic->programming());
    if (c.family == kvemu::LogicFamily::max_ii) {
      EXPECT_EQ(logic->max_ii_flash(), max_ii_configured(cpld));
      continue;
    }
    const auto& pages = TMAX10_programmer::kPageFlashAddresses;
    EXPECT_EQ(logic->max_10_flash(pages[3], 512), page3);
    // Page 10 got just the 40 bytes at its end; its first 2008 bytes have no data in the image and
    // are expected as 0.
    Bytes page10(2048, 0);
    std::copy(across.begin(), across.begin() + 40, page10.end() - 40);
    Bytes page11(2048, 0);
    std::copy(across.begin() + 40, across.end(), page11.begin());
    EXPECT_EQ(logic->max_10_flash(pages[10], 512), page10) << "gaps in a present page are programmed as 0";
    EXPECT_EQ(logic->max_10_flash(pages[11], 512), page11);
    EXPECT_EQ(logic->max_10_flash(pages[156], 512), page156);
    EXPECT_EQ(logic->max_10_word(pages[4]), 0xFFFFFFFFu) << "pages without data are not touched";
    // A page is 2048 bytes or 512 words, so four pages and the two done words make 2050.
    EXPECT_EQ(logic->observed().words_programmed, 4 * 512 + 2) << "pages 3, 10, 11 and 156, two done words";
  }
}

TEST_F(ProbeLogicTest, AStepThatFailsShowsItsLineAndStopsTheUpdate) {
  struct Case {
    const char* name;
    std::uint8_t type;
    kvemu::LogicFamily family;
    bool with_data;
    std::uint32_t device_word;
    const char* line;
  };
  // The rows fail at different points: the first gets through the initialising and fails at the
  // erase, the second fails at the initialising, and the third has no programmer for its type.
  const Case cases[] = {
      {"no logic in the image", 0, kvemu::LogicFamily::max_ii, false, 0, "Failed erasing logic"},
      {"an FPGA of another family", 2, kvemu::LogicFamily::max_10, true, 0x1F800000,
       "Failed initializing logic"},
      {"a logic type nobody knows", 3, kvemu::LogicFamily::max_ii, true, 0, "Error: Unknown Logic Type"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    restart_library();
    open_fx_probe(c.family);
    // A 0 in the table leaves the model's own device word in place.
    if (c.device_word != 0) logic->set_device_word(c.device_word);
    const Bytes data = random_bytes(64, 1);
    // Without logic data the bytes go to 0xF8000, outside the logic's range, so the image loads
    // but holds nothing for the programmer.
    load(c.with_data
             ? kvimage::srecord_lines(c.family == kvemu::LogicFamily::max_ii ? TMAXII_programmer::kImageStart
                                                                             : TMAX10_programmer::kImageStart,
                                      data)
             : kvimage::srecord_lines(0xF8000, data));
    EXPECT_FALSE(kv::probe::update_probe_logic(c.type));
    EXPECT_TRUE(shown(c.line));
    EXPECT_EQ(logic->observed().words_programmed, 0);
  }
}

TEST_F(ProbeLogicTest, InitialisingTheFpgaLooksOnlyAtTheBitsUnderItsMask) {
  struct Case {
    std::uint32_t word;
    bool accepted;
  };
  // The two accepted words differ in 0x607FFFFF, so those bits do not count. The refused words
  // differ from the first one in a single bit each, bit 23 and bit 31, so both of these do.
  const Case cases[] = {{0x1E000000, true}, {0x7E7FFFFF, true}, {0x1E800000, false}, {0x9E000000, false}};
  open_fx_probe(kvemu::LogicFamily::max_10);
  load(kvimage::srecord_lines(TMAX10_programmer::kImageStart, random_bytes(16, 2)));
  for (const Case& c : cases) {
    logic->set_device_word(c.word);
    TMAX10_programmer fpga;
    EXPECT_EQ(fpga.InitializeLogic(), c.accepted) << std::hex << c.word;
  }
}

TEST_F(ProbeLogicTest, ACpldVerifyStopsAtTheFirstProgramThatDiffers) {
  open_fx_probe(kvemu::LogicFamily::max_ii);
  const Bytes image = max_ii_image();
  load(kvimage::srecord_lines(TMAXII_programmer::kImageStart, image));
  // This programmer keeps the image it was given from the first load. That is why its verify at
  // the end still passes, although the loaded image has been replaced by then.
  TMAXII_programmer written;
  ASSERT_TRUE(written.InitializeLogic() && written.EraseLogic() && written.ProgramLogic());
  Bytes other = image;
  // Byte 20 lies behind the eight bytes of the done pattern, so the difference is in ordinary
  // image data.
  other[20] ^= 0x10;  // in the words of the first read program
  load(kvimage::srecord_lines(TMAXII_programmer::kImageStart, other));
  TMAXII_programmer expected_other;
  clear_requests();
  EXPECT_FALSE(expected_other.VerifyLogic());
  EXPECT_EQ(logic_programs().size(), 2u) << "the address scan and the first read program";
  clear_requests();
  EXPECT_TRUE(written.VerifyLogic());
  // A verify that runs to its end takes 354 programs, against 2 when the first read already
  // differs.
  EXPECT_EQ(logic_programs().size(), 2u + 288u + 64u);
}

TEST_F(ProbeLogicTest, AClassicUpdateOfAnFxProbeProgramsItsCpldAfterTheFirmware) {
  open_fx_probe(kvemu::LogicFamily::max_ii);
  // The probe starts with 9.12 as its updated firmware, and the image carries 9.16 as text at 0x58
  // of its block, so the contact finds a newer version. It is read back as 916.
  probe->firmware().put_original_firmware("9.01");
  probe->firmware().put_updated_firmware("9.12");
  Bytes block(0x3FFE, 0xA5);
  std::copy_n("9.16", 4, block.begin() + 0x58);
  const Bytes cpld = max_ii_image();
  const std::string path = support.path() + "/tethra_fx.916";
  ASSERT_TRUE(kvimage::write_image(
      path,
      kvimage::terminated(kvimage::srecord_lines(0xF8000, block) +
                          kvimage::srecord_lines(TMAXII_programmer::kImageStart, cpld)),
      kvimage::Mode::plain));
  // Sets the mode regardless of the umask, so the image file is not writable by group or others.
  ASSERT_EQ(chmod(path.c_str(), 0644), 0);

  // The reset alone has to find the image, update the firmware and then program the CPLD; the test
  // calls no update function itself.
  kv::probe::RESET_CABLE();

  EXPECT_TRUE(kv::probe::probe_update_performed());
  EXPECT_EQ(kv::probe::read_probe_firmware_version(), 916);
  EXPECT_EQ(logic->max_ii_flash(), max_ii_configured(cpld));
  EXPECT_TRUE(logic->configured());
}

TEST_F(ProbeLogicTest, AnFxApplicationRegionCarriesTheLogicOfItsRunMode) {
  // The reply of the run mode tells which logic the probe carries: 5 goes with the CPLD, 6 with
  // the FPGA.
  for (const auto& [reply, family] : {std::pair{std::uint8_t{5}, kvemu::LogicFamily::max_ii},
                                      std::pair{std::uint8_t{6}, kvemu::LogicFamily::max_10}}) {
    SCOPED_TRACE(int(reply));
    restart_library();
    kvemu::ProbeModelConfig config;
    config.extended_firmware = true;
    // Region 2 holds version 305 and the image below is 306, one higher, so the reset has a reason
    // to update it.
    config.extended_versions = {{1, 100}, {2, 305}};
    config.run_mode_reply = reply;
    open_fx_probe(family, config);
    Bytes application = kvemu::boot_image_header(kvemu::BootImageKind::application, 306);
    // The header is kept, and the region is filled with 0x3C up to 2048 bytes.
    application.resize(0x800, 0x3C);
    const Bytes cpld = max_ii_image();
    const Bytes page = random_bytes(2048, 9);
    // The logic data sits in the same image file as the application, at the start address of the
    // family in use. The FPGA gets one page, which lands at entry 0 of the page table.
    const std::string logic_text = family == kvemu::LogicFamily::max_ii
                                       ? kvimage::srecord_lines(TMAXII_programmer::kImageStart, cpld)
                                       : kvimage::srecord_lines(TMAX10_programmer::kImageStart, page);
    const std::string path = support.path() + "/usbtrfxufarmens.0306";
    ASSERT_TRUE(kvimage::write_image(path, kvimage::terminated(kvimage::srecord_lines(0x60000, application) + logic_text),
                                     kvimage::Mode::firmware));
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);

    kv::probe::RESET_CABLE();

    EXPECT_TRUE(kv::probe::probe_update_performed());
    EXPECT_EQ(probe->config().extended_versions[2], 306u);
    EXPECT_EQ(probe->boot_regions().last_run_mode_parameter(), reply) << "the session names the run mode";
    EXPECT_TRUE(logic->configured());
    if (family == kvemu::LogicFamily::max_ii)
      EXPECT_EQ(logic->max_ii_flash(), max_ii_configured(cpld));
    else
      EXPECT_EQ(logic->max_10_flash(TMAX10_programmer::kPageFlashAddresses[0], 512), page);
  }
}

TEST_F(ProbeLogicTest, AProbeWithoutLogicIsNotAsked) {
  open_probe();
  EXPECT_FALSE(kv::probe::update_probe_logic(0));
  // The missing line shows that the call gives up before the update begins, and does not fail in
  // the middle of it.
  EXPECT_FALSE(shown("Updating Tethra FX Logic, please wait ..."));
}

}  // namespace
}  // namespace probetest

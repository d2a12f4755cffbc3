// The update-block commands and checks on their own, against the emulated
// probe, and the block checksum against python3-crcmod.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "image_writer.h"
#include "kv/dbinfo/per_core.h"
#include "kv/probe/firmware_image.h"
#include "kv/probe/probe_protocol.h"
#include "kv/probe/update_block.h"
#include "kv/testing/temp_dir.h"
#include "probe_fixture.h"

namespace probetest {
namespace {

class UpdateBlockTest : public ProbeTest {};

TEST_F(UpdateBlockTest, VersionsOfTheRunningFirmwareAndOfBothBlocks) {
  open_probe();
  probe->firmware().put_original_firmware("9.01");
  probe->firmware().put_updated_firmware("9.12");
  // With both blocks present the updated firmware is the one running, so its version is reported,
  // as major times 100 plus minor.
  EXPECT_EQ(kv::probe::read_probe_firmware_version(), 912);
  EXPECT_EQ(kv::probe::rom_version_line(), "Tethra Cable Rom Versions - 9.12(Updated)/9.01(Original)");
  // Starting the original firmware changes what the plain version query returns, while the updated
  // block stays in place and can be started again below.
  kv::probe::boot_probe_original_firmware();
  EXPECT_EQ(kv::probe::read_probe_firmware_version(), 901);
  EXPECT_EQ(probe->firmware().running(), kvemu::RunningFirmware::original);
  kv::probe::boot_probe_updated_firmware();
  EXPECT_EQ(probe->firmware().running(), kvemu::RunningFirmware::updated);
  EXPECT_TRUE(kv::probe::hs_error_good());

  // Reads the version block at a given address, so the original's 9.01 is found although the
  // updated firmware is running again.
  const kv::probe::ProbeVersion original = kv::probe::read_probe_firmware_version_at(0xC058);
  EXPECT_EQ(original.major, 9);
  EXPECT_EQ(original.minor, 1);
  // Replaces the original's block with a 5.40 whose checksum field is 0xFFFF. The reader then
  // reports 255.255 instead of the version text.
  probe->memory().put_version_block(0xC058, "5.40", 0xFFFF);
  const kv::probe::ProbeVersion unchecked = kv::probe::read_probe_firmware_version_at(0xC058);
  EXPECT_EQ(unchecked.major, 255) << "a 4.xx or 5.xx block without checksum";
  EXPECT_EQ(unchecked.minor, 255);
}

TEST_F(UpdateBlockTest, RecordsMustLieInTheUpdateBlockOrInAnFxProbesLogic) {
  struct Case {
    const char* name;
    const char* identification;
    std::uint32_t address;
    std::size_t length;
    bool fits;
  };
  // The block runs from 0xF8000 to 0xFBFFF, and a record must lie in it completely. 0xF7FF0 plus
  // 32 bytes starts 16 bytes too low, and 0xFBFF0 plus 32 ends 16 bytes too high. Logic data
  // beyond the block is accepted only when the identification says FX.
  const std::vector<Case> cases{
      {"inside the block", "Kelvane,USB-TH-ARM,P123,REV C", 0xF8000, 64, true},
      {"the last two bytes", "Kelvane,USB-TH-ARM,P123,REV C", 0xFBFFE, 2, true},
      {"partly below the block", "Kelvane,USB-TH-ARM,P123,REV C", 0xF7FF0, 32, false},
      {"partly above the block", "Kelvane,USB-TH-ARM,P123,REV C", 0xFBFF0, 32, false},
      {"logic data on an FX probe", "Kelvane,USB-TH-ARM FX,P124,REV C", 0x1000000, 64, true},
      {"partly below the block on an FX probe", "Kelvane,USB-TH-ARM FX,P124,REV C", 0xF7FF0, 32, false},
      {"logic data on another probe", "Kelvane,USB-TH-ARM,P123,REV C", 0x2000000, 64, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    restart_library();
    open_probe({}, c.identification);
    kv::dbinfo::clear_object_records();
    const std::vector<std::uint8_t> firmware(16, 0x11);
    const std::vector<std::uint8_t> data(c.length, 0x22);
    // A valid firmware record is always present, because an image without one is refused for that
    // reason alone. The outcome then depends only on the second record.
    ASSERT_TRUE(kv::dbinfo::PUT_OBJECT_RECORD(0xF9000, firmware));
    ASSERT_TRUE(kv::dbinfo::PUT_OBJECT_RECORD(c.address, data));
    std::string reason;
    EXPECT_EQ(kv::probe::image_fits_update_window(reason), c.fits) << reason;
  }
  restart_library();
  open_probe();
  // No records at all are left, which must be refused with a reason of its own.
  kv::dbinfo::clear_object_records();
  std::string reason;
  EXPECT_FALSE(kv::probe::image_fits_update_window(reason)) << "an image without firmware";
  EXPECT_EQ(reason, "no data for the update block");
}

// The emulated probe's own rules, straight from request bytes to replies.
TEST(EmulatedUpdateBlock, OnlyTheOriginalFirmwareRewritesTheBlockAndOnlyAKeyedBlockBoots) {
  kvemu::ProbeModel probe;
  probe.firmware().put_original_firmware("9.01");
  probe.firmware().put_updated_firmware("9.12");
  // A missing reply turns into an empty byte string, which differs from each expected reply and so
  // fails the comparison.
  auto send = [&probe](Bytes command) { return probe.handle_request(command).value_or(Bytes{}); };
  const Bytes done{0xEE, 0x00, 0x00};
  const Bytes in_use{0xEE, 0x01, 0x03};
  // 133 opens a rewrite sequence and 134 further down closes it. The refusals in between therefore
  // come from other rules.
  EXPECT_EQ(send({7, 133}), (Bytes{0xEE}));
  EXPECT_EQ(send({7, 139, 0, 64}), in_use) << "the running block is not erased";
  // Command 143 changes to the original firmware, as the 9.01 in the next reply shows. The same
  // erase request then succeeds.
  EXPECT_EQ(send({7, 143}), (Bytes{0xEE}));
  EXPECT_EQ(send({7, 142}), (Bytes{0xEE, '9', '.', '0', '1'}));
  EXPECT_EQ(send({7, 139, 0, 64}), done);
  EXPECT_EQ(send({7, 139, 0, 96}), (Bytes{0xEE, 0x01, 0x02})) << "page 96 is not the block's";
  // The bytes after the two zeros are the count 2, the address 0x0F8000 and the data 0xF0, 0x3C.
  EXPECT_EQ(send({7, 138, 0, 0, 2, 0x0F, 0x80, 0x00, 0xF0, 0x3C}), done);
  // Writes 0x0F over 0xF0 without an erase. The result is the AND of the two, 0x00, and the
  // neighbouring 0x3C is untouched.
  EXPECT_EQ(send({7, 138, 0, 0, 1, 0x0F, 0x80, 0x00, 0x0F}), done);
  EXPECT_EQ(send({4, 0x40, 0x00, 2}), (Bytes{0xEE, 0x00, 0x3C})) << "programming only clears bits";
  // Address 0x0FBFFF is the last byte of the block, so the second of the two bytes would fall
  // outside.
  EXPECT_EQ(send({7, 138, 0, 0, 2, 0x0F, 0xBF, 0xFF, 1, 2}), (Bytes{0xEE, 0x01, 0x02})) << "past the block";
  EXPECT_EQ(send({7, 134}), (Bytes{0xEE}));
  EXPECT_EQ(send({7, 138, 0, 0, 1, 0x0F, 0x80, 0x02, 0}), (Bytes{0xEE, 0x01, 0x01})) << "outside a sequence";
  // Command 144 is acknowledged even though the block cannot be started. Only the running firmware
  // and the version show that the change did not happen.
  EXPECT_EQ(send({7, 144}), (Bytes{0xEE}));
  EXPECT_EQ(probe.firmware().running(), kvemu::RunningFirmware::original) << "the block lost its key";
  EXPECT_EQ(send({7, 142}), (Bytes{0xEE, '9', '.', '0', '1'}));
}

#ifdef KV_PYTHON3
TEST(UpdateBlockChecksum, MatchesCrcmodOverTheBytesInDescendingOrder) {
  kv::probe::UpdateWindow window{};
  // The product alone would repeat every 256 bytes. Adding i >> 7 makes the stretches differ, so
  // bytes taken from the wrong place change the checksum.
  for (std::size_t i = 0; i < window.size(); ++i) window[i] = static_cast<std::uint8_t>(i * 31 + (i >> 7));
  window[0x3FFE] = 0x88;
  window[0x3FFF] = 0x5C;  // the checksum byte itself does not count
  kv::testing::TempDir dir;
  const std::string file = dir.path() + "/descending.bin";
  {
    // The inner scope closes the file before the script reads it. Otherwise part of the data could
    // still sit in the stream's buffer.
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::fopen(file.c_str(), "wb"), &std::fclose);
    ASSERT_TRUE(out);
    // The test compares before it decrements, so the first byte written is window[0x3FFE] and the
    // last window[0]. The checksum byte at 0x3FFF stays out.
    for (std::size_t i = 0x3FFE + 1; i-- > 0;) std::fputc(window[i], out.get());
  }
  // The independent calculation is a CRC-8 with polynomial 0x107, start value 0, no bit reflection
  // and no final XOR.
  const std::string command =
      std::string(KV_PYTHON3) +
      " -c \"import crcmod,sys; f=crcmod.mkCrcFun(0x107, initCrc=0, rev=False, xorOut=0); "
      "print(f(open(sys.argv[1],'rb').read()))\" " +
      file + " 2>/dev/null";
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> pipe(popen(command.c_str(), "r"), &pclose);
  ASSERT_TRUE(pipe);
  int expected = -1;
  // Without the Python module the script prints nothing to standard output, so no number can be
  // read and the test is skipped instead of failing.
  if (std::fscanf(pipe.get(), "%d", &expected) != 1) GTEST_SKIP() << "python3-crcmod is not installed";
  EXPECT_EQ(kv::probe::update_block_checksum(window), expected);
}
#endif

}  // namespace
}  // namespace probetest

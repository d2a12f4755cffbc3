// The readers against srec_cat (and arm-none-eabi-objcopy) as oracles: each
// file they write is loaded through the front end and compared with the
// bytes srec_cat writes for the same file with -binary.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "kv/load/load_front_end.h"
#include "kv/testing/temp_dir.h"
#include "load_fixture.h"

#ifdef KV_HAVE_FIRMWARE
#include "kvfw/firmware.h"
#endif

namespace kv::load::testing {
namespace {

// One srec_cat run for the parameterised test. loaded_bytes counts the bytes that carry data, not
// the span they cover, so a file with gaps still has an exact expected number.
struct Variant {
  const char* what;
  std::string generate;      // srec_cat input and output arguments, "OUT" for the file
  const char* input_format;  // how srec_cat reads it back
  std::size_t loaded_bytes;
};
// GoogleTest finds this by argument-dependent lookup and names the case by its text instead of
// dumping the raw struct.
void PrintTo(const Variant& v, std::ostream* out) { *out << v.what; }

// True only when the shell reports exit status 0. The tool's own messages are dropped, so callers
// report which command or file failed.
bool run(const std::string& command) { return std::system((command + " 2>/dev/null").c_str()) == 0; }

// Replaces only the first "OUT". A text without it makes std::string::replace throw, since the
// position is then npos.
std::string replace_out(std::string text, const std::string& path) {
  const std::size_t at = text.find("OUT");
  return text.replace(at, 3, path);
}

class OracleTest : public LoadFixture {
 protected:
  // The oracle's bytes of `path` from address `first` on.
  Bytes oracle_binary(const std::string& path, const char* format, std::uint32_t first) {
    const std::string binary = files.file("oracle.bin");
    // Binary output places each byte at its own address, so data at 0x20000000 would be preceded
    // by 512 MiB of fill. Shifting down by the first address makes the output start with the first
    // data byte.
    const bool converted = run(std::string(KV_SREC_CAT) + " " + path + " " + format + " -offset -" +
                               std::to_string(first) + " -o " + binary + " -binary");
    EXPECT_TRUE(converted) << "srec_cat could not read " << path;
    const std::string text = kv::testing::read_file(binary);
    return Bytes(text.begin(), text.end());
  }

  // The ASSERTs leave only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop as
  // well.
  void expect_loaded_as_oracle_reads(const std::string& path, const char* format) {
    ASSERT_TRUE(load_file_data(path, load_type::Load_object)) << output_text();
    const Image image = object_image();
    // An empty image has no first entry, and begin()->first below would be undefined.
    ASSERT_FALSE(image.empty());
    EXPECT_EQ(flattened(image), oracle_binary(path, format, image.begin()->first));
  }
};

class SrecCatVariant : public OracleTest, public ::testing::WithParamInterface<Variant> {};

TEST_P(SrecCatVariant, LoadsTheBytesSrecCatReads) {
  const Variant& v = GetParam();
  const std::string path = files.file("input");
  ASSERT_TRUE(run(std::string(KV_SREC_CAT) + " " + replace_out(v.generate, path))) << v.generate;
  ASSERT_NO_FATAL_FAILURE(expect_loaded_as_oracle_reads(path, v.input_format));
  // Flattening hides which bytes were loaded and which only fill a gap, so the count is checked
  // separately.
  EXPECT_EQ(object_image().size(), v.loaded_bytes);
}

// The end address of -generate is exclusive: 0x0100 to 0x1300 gives 0x1200 bytes. With 250 data
// bytes, 4 address bytes and the checksum the record count is 255, the most its two digits can
// hold. The data is random on each run, which is fine because both sides read the same file.
INSTANTIATE_TEST_SUITE_P(
    SRecord, SrecCatVariant,
    ::testing::Values(
        Variant{"S19", "-generate 0x0100 0x1300 -random -o OUT -address-length=2", "", 0x1200},
        Variant{"S28", "-generate 0x012340 0x014000 -random -o OUT -address-length=3", "", 0x1CC0},
        Variant{"S37", "-generate 0x20000000 0x20002000 -random -o OUT -address-length=4", "", 0x2000},
        Variant{"S37 of 8-byte records",
                "-generate 0x20000003 0x20000400 -random -o OUT -address-length=4 -obs=8", "", 0x3FD},
        Variant{"S37 of 250-byte records", "-generate 0x0 0x3000 -random -o OUT -address-length=4 -obs=250",
                "", 0x3000},
        Variant{"gaps",
                "-generate 0x1000 0x1100 -random -generate 0x1800 0x1804 -constant 0x5A "
                "-generate 0x20000 0x20010 -repeat-data 1 2 3 -o OUT",
                "", 0x100 + 4 + 0x10}));

// A data record holds only a 16-bit offset, so 0x0800FF00 to 0x08010100 needs a new upper address
// halfway, with 0x100 bytes on each side. In the last case 0x80 + 5 gives 0x85.
INSTANTIATE_TEST_SUITE_P(
    IntelHex, SrecCatVariant,
    ::testing::Values(
        Variant{"linear addresses across 64 KiB", "-generate 0x0800FF00 0x08010100 -random -o OUT -intel",
                "-intel", 0x200},
        Variant{"segment addresses", "-generate 0x1FF00 0x20100 -random -o OUT -intel -address-length=3",
                "-intel", 0x200},
        Variant{"16-bit addresses", "-generate 0x0000 0x2000 -random -o OUT -intel -address-length=2",
                "-intel", 0x2000},
        Variant{"3-byte records with gaps",
                "-generate 0x100 0x180 -random -generate 0x10000 0x10005 -constant 7 -o OUT -intel -obs=3",
                "-intel", 0x85}));

#ifdef KV_HAVE_FIRMWARE
// Checks the loaded bytes twice: against srec_cat's reading of the same records, and against the
// binary image built from the same ELF.
TEST_F(OracleTest, TheFirmwareAsObjcopyWritesItWithS3RecordsOnly) {
  for (const char* elf : {KVFW_M4_ELF, KVFW_M4_RAM_ELF}) {
    SCOPED_TRACE(elf);
    const std::string path = files.file("forced.srec");
    ASSERT_TRUE(run(std::string(KV_ARM_OBJCOPY) + " -O srec --srec-forceS3 " + elf + " " + path));
    ASSERT_NO_FATAL_FAILURE(expect_loaded_as_oracle_reads(path, ""));
    // One side must be a std::string, or the comparison would be of pointers and not of text.
    const std::string binary =
        kv::testing::read_file(elf == std::string(KVFW_M4_ELF) ? KVFW_M4_BIN : KVFW_M4_RAM_BIN);
    EXPECT_EQ(flattened(object_image()), Bytes(binary.begin(), binary.end()));
  }
}

TEST_F(OracleTest, TheFirmwareImagesAsObjcopyWritesThem) {
  for (const char* path : {KVFW_M4_SREC, KVFW_M4_HEX, KVFW_M4_RAM_SREC, KVFW_M4_RAM_HEX}) {
    SCOPED_TRACE(path);
    // srec_cat takes its input as S-records unless told otherwise, so only the Intel HEX images
    // need a format argument.
    const bool hex = std::string(path).ends_with(".hex");
    ASSERT_NO_FATAL_FAILURE(expect_loaded_as_oracle_reads(path, hex ? "-intel" : ""));
  }
}
#endif

}  // namespace
}  // namespace kv::load::testing

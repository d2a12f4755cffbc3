// The session's own settings-file routines and its object-only load of the
// test firmware's ELF (DWARF 4 and the compiler's default DWARF 5),
// S-record and Intel HEX files, compared with objcopy's binary image.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "core_fixture.h"
#include "kv/dbinfo/per_core.h"
#include "kvfw/firmware.h"
#include "session_ini.h"
#include "session_object_load.h"

namespace kv::sessionlib {
namespace {

using Image = std::map<std::uint32_t, std::uint8_t>;

// The settings tests work on files in the sandbox's support folder, and the load tests on the
// firmware images built for them. A load leaves its bytes in dbinfo's object records, which
// loaded_image reads back into a map from address to byte. binary_image brings the flat binary
// into the same shape, so the two compare directly. The records are shared state, so what a test
// reads back belongs to the latest load.
class SessionFiles : public ::testing::Test, public session::testing::CoreFixture {
 protected:
  // Writes kv.ini where the routines look up a bare file name, and returns the full path, which
  // they accept as well.
  std::string settings(const std::string& text) { return dir.write_file("ide/dbgplug/Kelvane/kv.ini", text); }

  static Image loaded_image() {
    Image image;
    std::uint32_t address = 0;
    std::uint16_t length = 0;
    std::array<std::uint8_t, dbinfo::kMaxObjectBlockBytes> data{};
    // The records are read through a shared position, so each reading has to go back to the first
    // one.
    dbinfo::rewind_object_records();
    // Only the first length bytes of the buffer belong to the current record. Where two records
    // cover the same address, the later one wins.
    while (dbinfo::next_object_record(address, length, data))
      for (std::uint16_t i = 0; i < length; ++i) image[address + i] = data[i];
    return image;
  }
  // A flat binary carries no addresses, so its first byte counts as address 0. A file that cannot
  // be opened gives an empty image.
  static Image binary_image(const char* path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    Image image;
    for (std::size_t i = 0; i < bytes.size(); ++i)
      image[static_cast<std::uint32_t>(i)] = static_cast<std::uint8_t>(bytes[i]);
    return image;
  }
};

TEST_F(SessionFiles, IniRoutinesReadTheFileItselfFromTheSupportFolder) {
  settings("[General]\nName=kv\nTwo=2\nOneAbc=1abc\nEmpty=\n");
  log.clear();
  EXPECT_EQ(GET_INI_STRING_REAL("kv.ini", "GENERAL", "", "fallback").str(), "fallback");
  EXPECT_EQ(GET_INI_STRING_REAL("kv.ini", "", "NAME", "fallback").str(), "fallback");
  EXPECT_TRUE(log.lines().empty()) << "an empty section or key writes no line";

  // Section and key are matched without regard to case: the file has General and Name, the query
  // general and name.
  EXPECT_EQ(GET_INI_STRING_REAL("kv.ini", "general", "name", "x").str(), "kv");
  EXPECT_EQ(GET_INI_STRING("kv.ini", "GENERAL", "NAME", "x").str(), "kv");
  EXPECT_EQ(GET_INI_STRING_REAL("kv.ini", "GENERAL", "Absent", "x").str(), "x");
  EXPECT_EQ(GET_INI_STRING_REAL("absent.ini", "GENERAL", "NAME", "x").str(), "x");
  EXPECT_TRUE(logged("GET_INI_STRING(" + support_folder() + "kv.ini,GENERAL,NAME,x)=kv"));

  struct Case {
    const char* key;
    bool default_value;
    bool answer;
  };
  // A value that is present decides by its content: 2 gives false against a default of true, and
  // 1abc gives true against a default of false. The empty value and the absent key answer the same
  // as their defaults.
  for (const Case& c : {Case{"Two", true, false}, Case{"OneAbc", false, true}, Case{"Empty", true, true},
                        Case{"Absent", false, false}}) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(GET_INI_BOOLEAN_REAL("kv.ini", "GENERAL", c.key, c.default_value), c.answer);
  }
  EXPECT_TRUE(logged("GET_INI_BOOLEAN_REAL(" + support_folder() + "kv.ini,GENERAL,OneAbc,FALSE)=TRUE"));
}

TEST_F(SessionFiles, PutWritesTheKeyAndKeepsTheRestOfTheFile) {
  const std::string path = settings("; kept\n[General]\nName=kv\n");
  PUT_INI_STRING_REAL("kv.ini", "General", "Speed", "fast");
  // An empty key writes nothing, which the comparison of the whole file below confirms: "lost"
  // appears nowhere in it.
  PUT_INI_STRING_REAL("kv.ini", "General", "", "lost");
  EXPECT_EQ(GET_INI_STRING_REAL(path, "GENERAL", "SPEED", "").str(), "fast");
  std::ifstream in(path);
  const std::string text{std::istreambuf_iterator<char>(in), {}};
  EXPECT_EQ(text, "; kept\n[General]\nName=kv\nSpeed=fast\n");
  EXPECT_TRUE(logged("PUT_INI_STRING_REAL(" + path + ",General,Speed,fast)"));

  // A file that does not exist yet is created together with its section.
  PUT_INI_STRING_REAL("new.ini", "Section", "Key", "value");
  EXPECT_EQ(GET_INI_STRING_REAL("new.ini", "SECTION", "KEY", "").str(), "value");
  // The length is given because the content begins with a zero byte, at which a plain C string
  // would end.
  const std::string binary = dir.write_file("ide/dbgplug/Kelvane/binary.ini", std::string("\0\1\2", 3));
  PUT_INI_STRING_REAL("binary.ini", "Section", "Key", "value");
  EXPECT_EQ(std::filesystem::file_size(binary), 3u) << "a file that holds no settings is not overwritten";
}

TEST_F(SessionFiles, ObjectFilesLoadTheirBytesWhateverTheirDebugInformation) {
  const Image expected = binary_image(KVFW_M4_BIN);
  for (const char* file : {KVFW_M4_ELF, KVFW_M4_DWARF5_ELF, KVFW_M4_SREC, KVFW_M4_HEX}) {
    SCOPED_TRACE(file);
    ASSERT_TRUE(load_file_data(file, 0));
    Image flash;
    // The flat image ends at its own size, so bytes loaded at or above that address are left out.
    // With a binary of 0x1000 bytes, addresses 0 to 0xFFF would be compared.
    for (const auto& [address, byte] : loaded_image())
      if (address < expected.size()) flash[address] = byte;
    EXPECT_EQ(flash, expected);
    EXPECT_EQ(dbinfo::get_symbol_record_count(), 0u) << "no debug information in this build";
  }
}

TEST_F(SessionFiles, ModeOneChecksTheFileAndStoresNothing) {
  // Loads fully first, so the empty image afterwards shows that mode 1 also clears what an earlier
  // load stored.
  ASSERT_TRUE(load_file_data(KVFW_M4_SREC, 0));
  EXPECT_TRUE(load_file_data(KVFW_M4_SREC, 1));
  EXPECT_TRUE(loaded_image().empty());
  EXPECT_EQ(dbinfo::get_line_record_count(), 0u);

  const std::string text = dir.write_file("plain.txt", "no object file\n");
  sandbox.host.clear_output();
  // An unrecognised file is refused in both modes, so mode 1 can serve as a check before a real
  // load.
  for (std::uint8_t mode : {0, 1}) EXPECT_FALSE(load_file_data(text, mode));
  EXPECT_TRUE(host_said("Error (" + text + ") : File not found -or- Unknown file type."));
}

TEST_F(SessionFiles, TheLoadDumpWritesTheStagedBlocksWhenSwitchedOn) {
  dbinfo::set_load_dump_enabled(true);
  ASSERT_TRUE(load_file_data(KVFW_M4_SREC, 0));
  dbinfo::set_load_dump_enabled(false);
  // The support folder is this user's and closed to others, so the dump goes there.
  const std::string dump = support_folder() + "load.dat";
  std::ifstream in(dump);
  const std::string text{std::istreambuf_iterator<char>(in), {}};
  // A dump that was not written reads as empty text and so fails here, with its path in the
  // message.
  EXPECT_NE(text.find("debug_dll_load_address = 00000000"), std::string::npos) << dump;
}

}  // namespace
}  // namespace kv::sessionlib

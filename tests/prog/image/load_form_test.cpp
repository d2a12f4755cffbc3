// The load front end as the programming library builds it, through the
// table-key search: no line of the front end's own on a good load, the one
// error line on a file no module takes, and the programmers' file filter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kv/dbinfo/per_core.h"
#include "kv/host_settings.h"
#include "kv/load/load_front_end.h"
#include "kv/load/load_front_end_form.h"
#include "kv/prog/programming_library.h"
#include "kv/prog/programming_load_form.h"
#include "kv/prog/table_key_search.h"
#include "load_fixture.h"

namespace kv::prog {
namespace {

class ProgrammingLoadForm : public load::testing::LoadFixture {
 protected:
  ProgrammingLoadForm() {
    EXPECT_TRUE(set_support_folder_override(support.path()));
    sandbox.host.clear_output();
  }

  std::string algorithm_file() const {
    const load::testing::Bytes key(kTableKey.begin(), kTableKey.end());
    return write("algo.s19", load::testing::lines({load::testing::srecord(3, 0x100, key), "S70500000000FA"}));
  }

  const kv::testing::TempDir support;  // no "IEEE695.INI" in it
};

TEST_F(ProgrammingLoadForm, TheLibraryStartsItsFrontEndSilentlyWithItsOwnFilter) {
  // The assembly installs the form; the scope puts the previous one back.
  const load::LoadFrontEndForm defaults;
  const load::ScopedLoadFrontEndForm restore(defaults);
  assemble_programming_library();
  std::int32_t address = 0;
  EXPECT_TRUE(find_marker_in_image(algorithm_file(), {}, address));
  EXPECT_EQ(address, 0x108);
  finish_programming_library();

  EXPECT_EQ(output(), std::vector<std::string>{}) << "no register-name note, format line or statistics";
  EXPECT_EQ(
      dbinfo::get_load_file_filter(),
      "All Debug/Object Files | *.phy;*.s19;*.s;*.srec;*.glo;*.695;*.elf;*.abs;*.bin;*.out;*.afx;*.dbg;"
      "*.hex|S-RECORD Object File | *.phy;*.s19;*.s;*.srec;*.glo|IEEE-695 Object/Debug | *.695|"
      "ELF/DWARF(2.0) | *.elf;*.abs;*.bin;*.out;*.afx|ImageCraft(v1.1) | *.dbg|Intel Hexadecimal | *.hex|"
      "All Files (*.*)|*.*");
}

TEST_F(ProgrammingLoadForm, AFileNoModuleTakesGivesOneLine) {
  const load::ScopedLoadFrontEndForm form(programming_load_front_end_form());
  const std::string path = write("algo.bin", "not an object file\n");
  std::int32_t address = -1;
  EXPECT_FALSE(find_marker_in_image(path, {}, address));
  EXPECT_EQ(address, 0);
  EXPECT_EQ(output(),
            std::vector<std::string>{"Error (" + path + ") : File not found -or- Unknown file type."});
}

}  // namespace
}  // namespace kv::prog

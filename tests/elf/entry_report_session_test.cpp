// The session library's build of the ELF module: a full load of the firmware
// ends without an entry-point report and runs no command, whatever the
// set-PC-on-load option says; the database is filled as in the debug build.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kv/dbinfo/per_core.h"
#include "kv/elf/elf_module.h"
#include "kv/testing/shared_sandbox.h"
#include "kvfw/firmware.h"

namespace kv::elf::testing {
namespace {

class SessionBuild : public ::testing::TestWithParam<bool> {
 protected:
  SessionBuild() { sandbox.host.install(); }
  ~SessionBuild() override { close_elf_file(); }

  bool said(std::string_view text) const {
    for (const std::string& line : sandbox.host.output())
      if (line.find(text) != std::string::npos) return true;
    return false;
  }

  kv::testing::SharedSandbox sandbox;
};

TEST_P(SessionBuild, LoadsTheDebugInformationAndReportsNoEntryPoint) {
  dbinfo::set_set_pc_on_load(GetParam());
  dbinfo::set_load_file_name(KVFW_M4_ELF);
  open_elf_file();
  ASSERT_EQ(dbinfo::get_load_error_code(), 0);
  read_elf_debug_information();
  ASSERT_EQ(dbinfo::get_load_error_code(), 0);
  EXPECT_NE(dbinfo::get_symbol_list_head(), nullptr);
  EXPECT_FALSE(said("Entry point"));
  EXPECT_FALSE(said("pc "));
}

INSTANTIATE_TEST_SUITE_P(SetPcOnLoad, SessionBuild, ::testing::Bool());

}  // namespace
}  // namespace kv::elf::testing

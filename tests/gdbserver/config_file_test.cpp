// -configfile=: the program folder's file before the working folder's.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "kv/gdbserver/settings_requests.h"
#include "kv/testing/temp_dir.h"

namespace kv::gdbserver {
namespace {

using kv::testing::TempDir;

// Two temporary folders hold equally named settings files, one becomes the process's working
// folder, and the test checks which path find_configuration_file returns. The working folder is
// process-wide state, so the guard keeps the old one and restores it on leaving the scope.
class InWorkingFolder {
 public:
  explicit InWorkingFolder(const std::string& folder) : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~InWorkingFolder() { std::filesystem::current_path(previous_); }

 private:
  std::filesystem::path previous_;
};

TEST(ConfigFile, TheProgramFoldersFileWinsOverTheWorkingFolders) {
  TempDir program;
  TempDir working;
  const std::string beside_program = program.write_file("my.ini", "[A]\nk=program\n");
  working.write_file("my.ini", "[A]\nk=working\n");
  working.write_file("only_here.ini", "[A]\nk=working\n");
  working.make_dir("folder.ini");
  // Declared after both TempDir objects, so it is destroyed first and the process has left the
  // folder before that folder's TempDir goes.
  InWorkingFolder in(working.path());
  const std::string folder = program.path() + "/";

  EXPECT_EQ(find_configuration_file(folder, "my.ini"), beside_program);
  // A hit in the working folder comes back as the bare name given, not as a full path.
  EXPECT_EQ(find_configuration_file(folder, "only_here.ini"), "only_here.ini");
  EXPECT_EQ(find_configuration_file(folder, beside_program), beside_program);
  EXPECT_EQ(find_configuration_file(folder, "missing.ini"), std::nullopt);
  EXPECT_EQ(find_configuration_file(folder, "folder.ini"), std::nullopt);
  EXPECT_EQ(find_configuration_file(folder, ""), std::nullopt);
}

}  // namespace
}  // namespace kv::gdbserver

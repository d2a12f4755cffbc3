/*
 * Checks where diagnostic files may go and how they are opened, using real folders, links and
 * permission bits. diagnostic_folder takes the requested folder when only its owner can write
 * there, otherwise falls back to a per-user folder under TMPDIR, and refuses that one too if it is
 * open to others or a link. DiagnosticFile then opens a plain name inside the folder and writes to
 * it.
 */
#include "kv/diagnostic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "kv/testing/temp_dir.h"

namespace kv {
namespace {

using kv::testing::read_file;
using kv::testing::TempDir;

// TMPDIR points into a fresh folder for the test, so the private folder is one of its own.
class DiagnosticFiles : public ::testing::Test {
 protected:
  DiagnosticFiles() {
    const char* old = std::getenv("TMPDIR");
    // Copied before setenv, which may invalidate the pointer getenv returned.
    if (old != nullptr) saved_tmpdir_ = old;
    ::setenv("TMPDIR", temp_root.path().c_str(), 1);
  }
  // The body runs before the TempDir members are destroyed, so TMPDIR is back in place before its
  // folder goes. A variable that was unset is removed again, not left behind empty.
  ~DiagnosticFiles() override {
    if (saved_tmpdir_)
      ::setenv("TMPDIR", saved_tmpdir_->c_str(), 1);
    else
      ::unsetenv("TMPDIR");
  }
  std::string private_folder() const {
    return temp_root.path() + "/kv-diagnostics-" + std::to_string(::geteuid()) + "/";
  }

  TempDir temp_root;
  TempDir work;

 private:
  std::optional<std::string> saved_tmpdir_;
};

TEST_F(DiagnosticFiles, AFolderOfThisUserClosedToOthersIsTakenAsItIs) {
  EXPECT_EQ(diagnostic_folder(work.path()), work.path() + "/");
  ASSERT_EQ(::chmod(work.path().c_str(), 0755), 0);
  EXPECT_EQ(diagnostic_folder(work.path() + "/"), work.path() + "/") << "others may read, not write";
}

TEST_F(DiagnosticFiles, AFolderOthersMayWriteOrThatIsMissingGivesThePrivateFolder) {
  const std::string shared = work.make_dir("shared");
  // Each mode lets someone else write: everybody, the group alone, and others without read
  // permission.
  for (const mode_t mode : {0777, 0775, 0703}) {
    ASSERT_EQ(::chmod(shared.c_str(), mode), 0);
    EXPECT_EQ(diagnostic_folder(shared), private_folder()) << std::oct << mode;
  }
  EXPECT_EQ(diagnostic_folder(work.path() + "/missing"), private_folder());
  EXPECT_EQ(diagnostic_folder(""), private_folder());
  struct stat info {};
  // lstat does not follow links, so a link to a folder would not pass as the folder itself.
  ASSERT_EQ(::lstat(private_folder().c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(DiagnosticFiles, APrivateFolderThatOthersCouldReachOrThatIsALinkIsRefused) {
  const std::string folder = private_folder();
  // The private folder is held to a stricter rule: group read access, as in 0750, is enough to
  // refuse it. The final slash is cut off to get the plain name.
  ASSERT_EQ(::mkdir(folder.substr(0, folder.size() - 1).c_str(), 0750), 0);
  EXPECT_EQ(diagnostic_folder("/nonexistent"), "");
  ASSERT_EQ(::rmdir(folder.c_str()), 0);
  // The link leads to a folder that would be accepted by itself, so the refusal can only come from
  // the link.
  ASSERT_EQ(::symlink(work.path().c_str(), folder.substr(0, folder.size() - 1).c_str()), 0);
  EXPECT_EQ(diagnostic_folder("/nonexistent"), "");
}

TEST_F(DiagnosticFiles, AFileIsWrittenAndEmptiedWhenOpenedAgain) {
  DiagnosticFile file;
  ASSERT_TRUE(file.open(work.path() + "/", "log.dat"));
  file.write("first ");
  file.write_line("line");
  file.close();
  EXPECT_EQ(read_file(work.file("log.dat")), "first line\n");
  struct stat info {};
  ASSERT_EQ(::stat(work.file("log.dat").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // The folder is given without its final slash this time; both spellings must reach the same
  // file.
  ASSERT_TRUE(file.open(work.path(), "log.dat"));
  file.write_line("second");
  file.close();
  EXPECT_EQ(read_file(work.file("log.dat")), "second\n");
}

TEST_F(DiagnosticFiles, ALinkOrAFolderOfTheNameIsNeitherFollowedNorTouched) {
  const std::string target = work.write_file("victim.txt", "keep me");
  ASSERT_EQ(::symlink(target.c_str(), work.file("log.dat").c_str()), 0);
  work.make_dir("dir.dat");
  DiagnosticFile file;
  EXPECT_FALSE(file.open(work.path(), "log.dat"));
  EXPECT_FALSE(file.open(work.path(), "dir.dat"));
  // A name containing a folder is refused, since only the given folder itself has been checked.
  EXPECT_FALSE(file.open(work.path(), "sub/log.dat"));
  EXPECT_FALSE(file.open("", "log.dat"));
  EXPECT_FALSE(file.is_open());
  file.write_line("nothing to write to");
  EXPECT_EQ(read_file(target), "keep me");
}

}  // namespace
}  // namespace kv

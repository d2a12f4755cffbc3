// Delete by pattern and the program-file search as tables over a real
// folder, the dialog file-name rules, and the timed file-name text against
// Python's datetime.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "kv/gui_decl.h"
#include "kv/prog/support/file_helpers.h"
#include "kv/prog/support/log_helpers.h"
#include "python_oracle.h"
#include "support_fixture.h"

namespace prog_support_test {
namespace {

using kv::prog::apply_dialog_extension;
using kv::prog::delete_matching_files;
using kv::prog::dialog_filter_extension;
using kv::prog::make_file_name_safe;
using kv::prog::strip_last_extension;

// Exercises the file helpers on real temporary folders and on tables of names. The deletion tests
// fill a folder, delete by pattern and compare what is left; this helper sorts the names because a
// directory is read in no fixed order. The remaining tests cover the program-file search, the
// rules for dialog file names and the time stamp, which is compared with Python's clock. Helpers
// that change a name in place get a copy of the table's text.
std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class FileHelpersTest : public SupportTest {};

TEST_F(FileHelpersTest, DeleteByPatternRemovesMatchingFilesOnly) {
  struct Case {
    const char* pattern;
    std::vector<std::string> left;
  };
  const std::vector<Case> cases{
      {"*.tmp", {"a.log", "keep", "sub.tmp", "target.bin", "z.TMP"}},
      {"?.log", {"a.tmp", "b.tmp", "keep", "sub.tmp", "target.bin", "z.TMP"}},
      {"*", {"sub.tmp"}},
      {"nothing*", {"a.log", "a.tmp", "b.tmp", "keep", "sub.tmp", "target.bin", "z.TMP"}},
      {"../*", {"a.log", "a.tmp", "b.tmp", "keep", "sub.tmp", "target.bin", "z.TMP"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    // Each case deletes files, so each needs a freshly filled folder.
    const kv::testing::TempDir work;
    for (const char* name : {"a.tmp", "b.tmp", "z.TMP", "a.log", "target.bin"}) work.write_file(name, "x");
    work.make_dir("sub.tmp");
    std::filesystem::create_symlink(work.file("target.bin"), work.file("keep"));
    delete_matching_files(c.pattern, work.path());
    EXPECT_EQ(names_in(work.path()), c.left);
  }
}

TEST_F(FileHelpersTest, DeleteByPatternRemovesALinkButNeverWhatItPointsTo) {
  // The target lies in another folder, so its loss could come only from following the link.
  const kv::testing::TempDir outside;
  const std::string target = outside.write_file("precious.cfg", "keep me");
  const kv::testing::TempDir work;
  std::filesystem::create_symlink(target, work.file("old.cfg"));
  delete_matching_files("*.cfg", work.path());
  EXPECT_TRUE(names_in(work.path()).empty());
  EXPECT_EQ(kv::testing::read_file(target), "keep me");
}

TEST_F(FileHelpersTest, AProgramFileOfAnyLengthIsFoundInTheSupportFolder) {
  // The name has 254 characters, which common file systems still allow. With the folder in front
  // the path exceeds 255, so passing it through a short text would cut it off.
  const std::string long_name = std::string(250, 'n') + ".arp";
  const std::string in_support = folder.write_file(long_name, "algorithm");
  ASSERT_GT(in_support.size(), 255u) << "longer than a short text";
  struct Case {
    std::string name;
    bool found;
    std::string result;
  };
  // The name is both input and output: a file found replaces it with the full path, a miss leaves
  // it as it was. A full path is accepted as given. *.arp would fit the file just written, but the
  // search does not expand patterns.
  const std::vector<Case> cases{
      {long_name, true, in_support},  {"missing.arp", false, "missing.arp"},
      {in_support, true, in_support}, {"*.arp", false, "*.arp"},
      {"   ", false, "   "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string name = c.name;
    EXPECT_EQ(kv::find_program_file(name), c.found);
    EXPECT_EQ(name, c.result);
  }
}

TEST_F(FileHelpersTest, UnsafeCharactersOfAFileNameBecomeDashes) {
  // Each replaced character becomes one dash, so the length stays the same. The dot before the
  // extension is kept.
  EXPECT_EQ(make_file_name_safe(R"(a b*c&d\e/f:g|h<i>j"k?l.m)"), "a-b-c-d-e-f-g-h-i-j-k?l.m");
}

TEST_F(FileHelpersTest, DialogFileNamesFollowTheFilterPatterns) {
  // The filter alternates descriptions and patterns, and the index counts these pairs from 0. Pair
  // 0 gives the extension of its first pattern, s19. Pair 1 is *.* and names no extension. Pair 2
  // ends at the blank and gives hex. Indexes 3 and -1 are outside and give an empty text.
  const std::string filter = "S19 files|*.s19;*.srec|All files|*.*|Hex|data.hex x";
  struct Extension {
    int index;
    const char* result;
  };
  for (const Extension& e : std::vector<Extension>{{0, "s19"}, {1, ""}, {2, "hex"}, {3, ""}, {-1, ""}}) {
    SCOPED_TRACE(e.index);
    EXPECT_EQ(dialog_filter_extension(filter, e.index), e.result);
  }
  EXPECT_EQ(dialog_filter_extension("no bars here", 0), "");
  EXPECT_EQ(dialog_filter_extension("Files|nodot", 0), "");

  struct Applied {
    const char* name;
    int index;
    const char* result;
  };
  // The ending $_~ marks a name that still needs its extension, with or without a dot before it. A
  // name without the mark, such as image.elf, is left alone. With two dots before the mark, both
  // are removed and nothing is added.
  for (const Applied& a : std::vector<Applied>{{"image.$_~", 0, "image.s19"},
                                               {"image.$_~", 2, "image.hex"},
                                               {"image$_~", 0, "image.s19"},
                                               {"image.elf", 0, "image.elf"},
                                               {"dir/image..$_~", 0, "dir/image"}}) {
    SCOPED_TRACE(a.name);
    EXPECT_EQ(apply_dialog_extension(a.name, filter, a.index), a.result);
  }

  struct Stripped {
    const char* name;
    const char* result;
  };
  // An extension is removed only when the file name itself holds at least two dots, and then only
  // the last one. d.x/a.b has two dots, but one belongs to the folder, so it stays. Both kinds of
  // slash end the folder part.
  for (const Stripped& s : std::vector<Stripped>{{"a.b", "a.b"},
                                                 {"dir\\a.b.c", "dir\\a.b"},
                                                 {"d.x/a.b", "d.x/a.b"},
                                                 {"d.x.y/a.b.c.d", "d.x.y/a.b.c"},
                                                 {"plain", "plain"}}) {
    SCOPED_TRACE(s.name);
    std::string name = s.name;
    strip_last_extension(name);
    EXPECT_EQ(name, s.result);
  }
}

// The empty end argument suppresses the newline, which would otherwise spoil the exact comparison.
constexpr const char* kPythonTimeStamp = R"(
import datetime
print(datetime.datetime.now().strftime("%Y-%m-%d-%H-%M-%S"), end="")
)";

TEST_F(FileHelpersTest, TheTimedFileNameTextIsTheLocalTimeWithoutUnsafeCharacters) {
  if (!python_available()) GTEST_SKIP() << "python3 is not installed";
  // The second may change while Python starts. Taking the stamp before and after lets Python's
  // text match one of them, provided the second changes only once in between.
  const std::string before = kv::prog::time_stamp_for_file_name();
  const std::string python = run_python(kPythonTimeStamp, {});
  const std::string after = kv::prog::time_stamp_for_file_name();
  EXPECT_TRUE(python == before || python == after) << before << " / " << python << " / " << after;
  EXPECT_EQ(before.find_first_of(" :/\\"), std::string::npos);
}

}  // namespace
}  // namespace prog_support_test

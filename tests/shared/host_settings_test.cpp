/*
 * Checks where settings, libraries and temporary files are looked for, and how INI values are read
 * and written. The support folder comes from the host's folder text unless an accepted override
 * replaces it, and both bare settings file names and the library search build on it. The
 * HostSettings tests send values through the host callbacks, while the DirectIni tests read a real
 * file with the _REAL functions. Log lines and host output are captured, because a trace, a
 * warning or silence is part of the expected result.
 */
#include "kv/host_settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kv/dyn_lib.h"
#include "kv/testing/capture_log.h"
#include "kv/testing/shared_sandbox.h"
#include "kv/testing/temp_dir.h"

namespace {

using kv::testing::CapturingLogSink;
using kv::testing::SharedSandbox;
using kv::testing::TempDir;
using Lines = std::vector<std::string>;

// Makes a folder and then sets its mode with chmod, which the umask does not reduce, so 0777
// really means writable by all. The default 0755 is a mode that the override check accepts.
std::string private_dir(const TempDir& dir, const char* name, mode_t mode = 0755) {
  std::string path = dir.make_dir(name);
  ::chmod(path.c_str(), mode);
  return path;
}

TEST(SupportFolder, IsDerivedFromTheHostFolderText) {
  struct Case {
    const char* host_folder;
    const char* support;
  };
  // The text is cut after its last slash and the fixed subfolder is appended:
  // "/opt/ide/plugins/x/lib.so" becomes "/opt/ide/plugins/x/" plus the subfolder. Text without a
  // slash leaves only the subfolder. The one- and two-character folders "a" and "ab" lose their
  // slash, while "abc/", "c:/" and the root keep it.
  for (const Case& c : {
           Case{"/opt/ide/plugins/x/lib.so", "/opt/ide/plugins/x/dbgplug/Kelvane/"},
           Case{"/opt/ide/", "/opt/ide/dbgplug/Kelvane/"},
           Case{"", "dbgplug/Kelvane/"},
           Case{"lib.so", "dbgplug/Kelvane/"},
           Case{"/x", "/dbgplug/Kelvane/"},
           Case{"a/b", "adbgplug/Kelvane/"},  // short folder texts get no delimiter
           Case{"ab/c", "abdbgplug/Kelvane/"},
           Case{"abc/d", "abc/dbgplug/Kelvane/"},
           Case{"c:/x", "c:/dbgplug/Kelvane/"},
       }) {
    SharedSandbox sandbox;
    sandbox.host.set_folder(c.host_folder);
    sandbox.host.install();
    EXPECT_EQ(kv::get_support_folder(), c.support) << c.host_folder;
  }
}

TEST(SupportFolder, WithoutAHostIsTheBareSubfolder) {
  SharedSandbox sandbox;
  EXPECT_EQ(kv::get_support_folder(), "dbgplug/Kelvane/");
}

// An override is trimmed and gets a closing slash only if it has none. A blank text is accepted
// too: it removes the override, and the folder derived from the host is used again.
TEST(SupportFolder, AcceptedOverrideReplacesTheDerivedFolder) {
  SharedSandbox sandbox;
  sandbox.host.set_folder("/opt/ide/lib.so");
  sandbox.host.install();
  TempDir dir;
  std::string sup = private_dir(dir, "sup");
  EXPECT_TRUE(kv::set_support_folder_override("  " + sup + " "));
  EXPECT_EQ(kv::get_support_folder(), sup + "/");
  EXPECT_TRUE(kv::set_support_folder_override(sup + "/"));
  EXPECT_EQ(kv::get_support_folder(), sup + "/");
  EXPECT_TRUE(kv::set_support_folder_override(" "));
  EXPECT_EQ(kv::support_folder_override(), "");
  EXPECT_EQ(kv::get_support_folder(), "/opt/ide/dbgplug/Kelvane/");
}

TEST(SupportFolder, UnsafeOverridesAreRefusedAndLogged) {
  SharedSandbox sandbox;
  sandbox.host.set_folder("/opt/ide/lib.so");
  sandbox.host.install();
  TempDir dir;
  std::string file = dir.write_file("plain-file", "x");
  std::string open_to_all = private_dir(dir, "world", 0777);
  std::string group_writable = private_dir(dir, "group", 0775);
  std::string foreign = private_dir(dir, "foreign");
  // Giving a folder to another user normally needs root, so the ownership case is added only when
  // the chown worked.
  bool can_chown = ::chown(foreign.c_str(), 12345, 12345) == 0;
  struct Case {
    std::string folder;
    const char* reason;
  };
  std::vector<Case> cases = {
      {"data/sup", "not an absolute path"},
      {dir.file("missing"), "does not exist"},
      {file, "not a directory"},
      {open_to_all, "writable by group or others"},
      {group_writable, "writable by group or others"},
  };
  if (can_chown) cases.push_back({foreign, "owned by another user"});
  for (const Case& c : cases) {
    // A new sink for each case lets the whole log be compared, which also proves that a refusal
    // writes exactly one line. The line quotes the folder as the caller gave it.
    CapturingLogSink sink;
    EXPECT_FALSE(kv::set_support_folder_override(c.folder)) << c.folder;
    EXPECT_EQ(sink.lines(),
              (Lines{"DUV:Support folder override refused (" + std::string(c.reason) + "): " + c.folder}));
    EXPECT_EQ(kv::get_support_folder(), "/opt/ide/dbgplug/Kelvane/");
  }
}

// A refused folder does not clear the earlier one. With no host installed, a lost override would
// show up as the bare relative subfolder.
TEST(SupportFolder, RefusalKeepsTheOverrideInForce) {
  SharedSandbox sandbox;
  TempDir dir;
  std::string sup = private_dir(dir, "sup");
  ASSERT_TRUE(kv::set_support_folder_override(sup));
  EXPECT_FALSE(kv::set_support_folder_override(private_dir(dir, "world", 0777)));
  EXPECT_EQ(kv::get_support_folder(), sup + "/");
}

TEST(SupportFolder, LibrarySearchPutsTheSupportFolderFirst) {
  SharedSandbox sandbox;
  TempDir dir;
  std::string sup = private_dir(dir, "sup");
  ASSERT_TRUE(kv::set_support_folder_override(sup));
  // A bare library name is expanded to absolute candidates, from the support folder first to
  // /usr/lib last. A name that contains a slash is taken as a path and returned alone, even when
  // it is relative.
  std::vector<std::string> order = kv::library_search_order("libusb-0.1.so.4");
  ASSERT_GE(order.size(), 5u);
  EXPECT_EQ(order[0], sup + "/libusb-0.1.so.4");
  for (const std::string& candidate : order) EXPECT_EQ(candidate.front(), '/') << candidate;
  EXPECT_EQ(order.back(), "/usr/lib/libusb-0.1.so.4");
  EXPECT_EQ(kv::library_search_order("dbgplug/x.so"), (Lines{"dbgplug/x.so"}));
}

// Libraries load from the support folder only when nobody but root and this
// user can change the folder, a folder above it or the file itself.
TEST(SupportFolder, LibrariesLoadOnlyFromFoldersAndFilesNobodyElseCanChange) {
  constexpr const char* kFile = "kvbinder_demo.so";
  struct Case {
    const char* name;
    // Spoils the folder after it was accepted as the override; false when it cannot.
    std::function<bool(const std::string& folder, const std::string& file)> spoil;
    // Holds the expected end of the log line. Whether it contains the library's file name also
    // decides which of the two line starts is expected further down.
    const char* why;  // empty: the library is listed
  };
  const Case cases[] = {
      {"private", [](const std::string&, const std::string&) { return true; }, ""},
      {"folder writable by others",
       [](const std::string& folder, const std::string&) { return ::chmod(folder.c_str(), 0777) == 0; },
       "/inner is writable by group or others"},
      {"folder above writable by the group",
       [](const std::string& folder, const std::string&) {
         // Whoever can write to the parent can rename the inner folder and put another in its
         // place, so checking the inner folder alone is not enough.
         return ::chmod(std::filesystem::path(folder).parent_path().c_str(), 0775) == 0;
       },
       "/outer is writable by group or others"},
      {"file writable by others",
       [](const std::string&, const std::string& file) { return ::chmod(file.c_str(), 0666) == 0; },
       "/kvbinder_demo.so is writable by group or others"},
      {"file of another user",
       [](const std::string&, const std::string& file) { return ::chown(file.c_str(), 65534, 65534) == 0; },
       "/kvbinder_demo.so belongs to another user"},
      {"file that is a link",
       [](const std::string&, const std::string& file) {
         // The link leads to the same demo library, so it is refused for being a link and not for
         // what it points to.
         std::filesystem::remove(file);
         std::filesystem::create_symlink(KV_BINDER_DEMO_LIBRARY, file);
         return true;
       },
       "/kvbinder_demo.so is not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SharedSandbox sandbox;
    CapturingLogSink log;
    TempDir dir;
    // The two levels are made one by one so that both get mode 0755 and each case starts from
    // folders that pass the check.
    private_dir(dir, "outer");
    const std::string folder = private_dir(dir, "outer/inner");
    const std::string file = folder + "/" + kFile;
    std::filesystem::copy_file(KV_BINDER_DEMO_LIBRARY, file);
    ::chmod(file.c_str(), 0755);
    // The override has to be accepted before the folder is spoiled. The cases show that the search
    // checks the folder again and does not rely on the earlier acceptance.
    ASSERT_TRUE(kv::set_support_folder_override(folder));
    if (!c.spoil(folder, file)) continue;  // changing the owner needs root
    const std::vector<std::string> order = kv::library_search_order(kFile);
    // The search lists the folder with its links resolved, so the expected path has to be resolved
    // as well; otherwise a temporary directory reached through a link would not match.
    const std::string resolved = std::filesystem::canonical(folder).string() + "/" + kFile;
    if (*c.why == '\0') {
      EXPECT_EQ(order.front(), resolved);
      continue;
    }
    EXPECT_NE(order.front(), resolved);
    // Being absent from the first place is not enough: after a refusal no candidate may lie
    // anywhere under the test's directory.
    for (const std::string& candidate : order) EXPECT_EQ(candidate.find(dir.path()), std::string::npos);
    // A reason that names the file, such as "/kvbinder_demo.so is not a regular file", belongs to
    // a refused library. One that names "/inner" or "/outer" rules out the whole support folder.
    // Only the start and end of the line are compared, since the path between them changes with
    // each run.
    const std::string line_start =
        std::string("DUV:") + (std::string_view(c.why).find(kFile) != std::string_view::npos
                                   ? "Library refused: "
                                   : "Libraries not loaded from the support folder: ");
    const auto& lines = log.lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
      return line.rfind(line_start, 0) == 0 && line.ends_with(c.why);
    })) << c.why;
  }
}

// The override may itself be a link, but both the lookup and the loaded library report the real
// folder. The path that was checked is then the path that is opened, even if the link is pointed
// elsewhere in between.
TEST(SupportFolder, TheResolvedPathIsWhatLoads) {
  SharedSandbox sandbox;
  TempDir dir;
  const std::string real = private_dir(dir, "real");
  std::filesystem::copy_file(KV_BINDER_DEMO_LIBRARY, real + "/kvbinder_demo.so");
  const std::string alias = dir.file("alias");
  std::filesystem::create_directory_symlink(real, alias);
  ASSERT_TRUE(kv::set_support_folder_override(alias));
  EXPECT_EQ(kv::support_folder_library("kvbinder_demo.so"),
            std::filesystem::canonical(real).string() + "/kvbinder_demo.so");
  kv::DynLib library;
  ASSERT_TRUE(library.open_first(kv::library_search_order("kvbinder_demo.so"))) << library.last_error();
  EXPECT_EQ(library.path(), std::filesystem::canonical(real).string() + "/kvbinder_demo.so");
}

// A relative folder would be resolved against whatever directory the process runs in, so it is
// left out of the search and only absolute candidates remain.
TEST(SupportFolder, RelativeSupportFolderIsNotSearchedForLibraries) {
  SharedSandbox sandbox;  // no host: "dbgplug/Kelvane/"
  std::vector<std::string> order = kv::library_search_order("libx.so");
  // An empty list would let the loop below pass without checking anything.
  ASSERT_FALSE(order.empty());
  for (const std::string& candidate : order) EXPECT_EQ(candidate.front(), '/') << candidate;
}

TEST(TempDirectory, ComesFromTheEnvironment) {
  const char* saved = std::getenv("TMPDIR");
  // The value is copied because a later setenv or unsetenv may invalidate the pointer that getenv
  // returned. The environment belongs to the whole process, so the old value is put back at the
  // end.
  std::optional<std::string> previous = saved ? std::optional<std::string>(saved) : std::nullopt;
  ::setenv("TMPDIR", "/var/scratch", 1);
  EXPECT_EQ(kv::get_temp_directory(), "/var/scratch/");
  ::setenv("TMPDIR", "/var/scratch/", 1);
  EXPECT_EQ(kv::get_temp_directory(), "/var/scratch/");
  ::unsetenv("TMPDIR");
  EXPECT_EQ(kv::get_temp_directory(), "/tmp/");
  if (previous) ::setenv("TMPDIR", previous->c_str(), 1);
}

// Fixture with a host installed whose folder text gives a known support folder. The sandbox is a
// member, so it is ready before the constructor body uses it and lasts until the test ends.
class HostSettings : public ::testing::Test {
 protected:
  HostSettings() {
    sandbox.host.set_folder("/opt/ide/lib.so");
    sandbox.host.install();
  }
  SharedSandbox sandbox;
  // Must match the folder text set in the constructor: "/opt/ide/lib.so" cut after its last slash,
  // plus the subfolder.
  const std::string support = "/opt/ide/dbgplug/Kelvane/";
};

TEST_F(HostSettings, RoundTripThroughTheHost) {
  kv::PUT_INI_STRING("x.ini", "DEMO", "Name", "probe");
  kv::PUT_INI_INTEGER("x.ini", "DEMO", "Port", 7224);
  kv::PUT_INI_BOOLEAN("x.ini", "DEMO", "Swd", true);
  kv::ShortStr255 name;
  // The values were stored under "DEMO" and "Name"; reading them as "demo" and "name" shows that
  // the fake host ignores case.
  kv::GET_INI_STRING(name, "x.ini", "demo", "name", "none");
  EXPECT_EQ(name, "probe");
  EXPECT_EQ(kv::GET_INI_INTEGER("x.ini", "DEMO", "Port", 0), 7224);
  EXPECT_TRUE(kv::GET_INI_BOOLEAN("x.ini", "DEMO", "Swd", false));
}

TEST_F(HostSettings, AbsentKeyGivesTheDefaultWithoutATraceLine) {
  CapturingLogSink sink;
  EXPECT_EQ(kv::GET_INI_INTEGER("x.ini", "DEMO", "Missing", 17), 17);
  kv::ShortStr255 value;
  kv::GET_INI_STRING(value, "x.ini", "DEMO", "Missing", "dflt");
  EXPECT_EQ(value, "dflt");
  EXPECT_TRUE(sink.lines().empty());
  EXPECT_TRUE(sandbox.host.output().empty());
}

// The string and integer forms catch the host's exception. Reads fall back to the default, and
// each of the four calls, writes included, sends the same warning line and leaves a trace.
TEST_F(HostSettings, FailingHostGivesTheDefaultAndAWarning) {
  sandbox.host.set_settings_fail(true);
  CapturingLogSink sink;
  // The old content makes it visible that the default is really stored in the output argument
  // after a failure.
  kv::ShortStr255 value = "stale";
  kv::GET_INI_STRING(value, "x.ini", "DEMO", "Name", "dflt");
  EXPECT_EQ(value, "dflt");
  EXPECT_EQ(kv::GET_INI_INTEGER("x.ini", "DEMO", "Port", 5), 5);
  kv::PUT_INI_STRING("/etc/y.ini", "DEMO", "Name", "v");
  kv::PUT_INI_INTEGER("x.ini", "DEMO", "Port", 9);
  const std::string warning = "UError reading from INI File\n";
  EXPECT_EQ(sandbox.host.output(), (Lines{warning, warning, warning, warning}));
  // The trace shows the completed path: the bare "x.ini" appears inside the support folder, while
  // "/etc/y.ini" stays as given.
  EXPECT_TRUE(sink.contains("DUV:GET_INI_STRING(" + support + "x.ini,DEMO,Name,dflt)=dflt"));
  EXPECT_TRUE(sink.contains("DUV:GET_INI_INTEGER(" + support + "x.ini,DEMO,Port,5)=5"));
  EXPECT_TRUE(sink.contains("DUV:PUT_INI_STRING(/etc/y.ini,DEMO,Name,v)"));
  EXPECT_TRUE(sink.contains("DUV:PUT_INI_INTEGER(" + support + "x.ini,DEMO,Port,9)"));
}

// Unlike the string and integer forms, these catch nothing and warn about nothing, so their
// callers must be ready for the exception.
TEST_F(HostSettings, BooleanFormsLetTheFailurePass) {
  sandbox.host.set_settings_fail(true);
  EXPECT_THROW(kv::GET_INI_BOOLEAN("x.ini", "DEMO", "Swd", false), std::runtime_error);
  EXPECT_THROW(kv::PUT_INI_BOOLEAN("x.ini", "DEMO", "Swd", true), std::runtime_error);
  EXPECT_TRUE(sandbox.host.output().empty());
}

// Both dialogs answer false, as if cancelled, and leave the file and folder arguments unchanged.
TEST_F(HostSettings, FileDialogsShowNothing) {
  kv::ShortStr255 file = "a.elf", folder = "/src";
  EXPECT_FALSE(kv::open_file_dialog(file, "Open", "*.elf", 1, folder));
  EXPECT_FALSE(kv::save_file_dialog(file, "Save", "*.elf", 1, folder));
  EXPECT_EQ(file, "a.elf");
  EXPECT_EQ(folder, "/src");
}

TEST_F(HostSettings, BareFileNamesArePlacedInTheSupportFolder) {
  EXPECT_EQ(kv::complete_settings_file_name("x.ini"), support + "x.ini");
  EXPECT_EQ(kv::complete_settings_file_name("/etc/x.ini"), "/etc/x.ini");
}

// Fixture for reads that go straight to a file. No host is installed by default; a test that
// checks warnings installs one itself. The file mixes letter case, CRLF line ends, padded values,
// a hexadecimal number and a malformed one, and has a port key in both sections so that a mix-up
// of sections shows.
class DirectIni : public ::testing::Test {
 protected:
  DirectIni() {
    path = dir.write_file(
        "dev.ini",
        "; settings\r\n[Startup]\r\nPort = 7224\r\nName=  probe one  \r\nHex=$1F\r\nBad=12x\r\n"
        "[other]\r\nport=1\r\n");
  }
  SharedSandbox sandbox;
  TempDir dir;
  std::string path;
};

TEST_F(DirectIni, ReadsTheFileWithoutRegardToCase) {
  struct Case {
    const char* section;
    const char* key;
    std::int32_t integer;  // default -1
    const char* text;      // default "d"
  };
  // Each entry is read both ways. "Name" loses its outer blanks but is no number, so the integer
  // read gives -1; "$1F" is 31 as an integer and stays "$1F" as text; "12x" is refused as a whole
  // rather than read as 12.
  for (const Case& c :
       {Case{"STARTUP", "PORT", 7224, "7224"}, Case{"startup", "name", -1, "probe one"},
        Case{"Startup", "Hex", 31, "$1F"}, Case{"Startup", "Bad", -1, "12x"}, Case{"OTHER", "Port", 1, "1"},
        Case{"Missing", "Port", -1, "d"}, Case{"Startup", "Missing", -1, "d"}}) {
    EXPECT_EQ(kv::GET_INI_INTEGER_REAL(path, c.section, c.key, -1), c.integer) << c.section << "/" << c.key;
    kv::ShortStr255 text;
    kv::GET_INI_STRING_REAL(text, path, c.section, c.key, "d");
    EXPECT_EQ(text, c.text) << c.section << "/" << c.key;
  }
}

// A successful direct read is traced with the names as the caller wrote them and the trimmed value
// after the equals sign.
TEST_F(DirectIni, ReadsAreTraced) {
  CapturingLogSink sink;
  EXPECT_EQ(kv::GET_INI_INTEGER_REAL(path, "Startup", "Port", 0), 7224);
  kv::ShortStr255 text;
  kv::GET_INI_STRING_REAL(text, path, "Startup", "Name", "d");
  EXPECT_EQ(sink.lines(), (Lines{"DUV:GET_INI_INTEGER_REAL(" + path + ",Startup,Port,0)=7224",
                                 "DUV:GET_INI_STRING_REAL(" + path + ",Startup,Name,d)=probe one"}));
}

// With an empty section or key the default is returned without a trace line, although the file
// itself is present and readable.
TEST_F(DirectIni, EmptySectionOrKeyGivesTheDefaultUntraced) {
  CapturingLogSink sink;
  kv::ShortStr255 text;
  kv::GET_INI_STRING_REAL(text, path, "Startup", "", "d");
  EXPECT_EQ(text, "d");
  EXPECT_EQ(kv::GET_INI_INTEGER_REAL(path, "", "Port", 3), 3);
  EXPECT_TRUE(sink.lines().empty());
}

TEST_F(DirectIni, MissingFileGivesTheDefaultQuietly) {
  sandbox.host.install();
  EXPECT_EQ(kv::GET_INI_INTEGER_REAL(dir.file("none.ini"), "Startup", "Port", 3), 3);
  EXPECT_TRUE(sandbox.host.output().empty());
}

TEST_F(DirectIni, UnreadableFileGivesTheDefaultAndAWarning) {
  sandbox.host.install();
  // A folder stands in for a file that exists but cannot be read; unlike an absent file, it
  // deserves a warning.
  std::string folder = dir.make_dir("a-folder.ini");
  EXPECT_EQ(kv::GET_INI_INTEGER_REAL(folder, "Startup", "Port", 3), 3);
  kv::ShortStr255 text;
  kv::GET_INI_STRING_REAL(text, folder, "Startup", "Port", "d");
  EXPECT_EQ(text, "d");
  // Two reads failed but one warning was sent: a second failure on the same file is not reported
  // again.
  EXPECT_EQ(sandbox.host.output(), (Lines{"UError reading from INI File\n"}));
}

TEST_F(DirectIni, BareNameIsReadFromTheSupportFolder) {
  ::chmod(dir.path().c_str(), 0755);
  // The override check refuses folders that group or others can write to, so the mode is set to
  // 0755 first.
  ASSERT_TRUE(kv::set_support_folder_override(dir.path()));
  EXPECT_EQ(kv::GET_INI_INTEGER_REAL("dev.ini", "Startup", "Port", 0), 7224);
}

}  // namespace

// The Windows plug-ins of the mingw-w64 sub-builds: each exports
// mexFunction alone and imports only the named entries of libmx and
// libmex (objdump -p); under wine, the host program with the stand-in DLLs
// runs each one and prints what the Linux build of the same block prints.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "block_test_support.h"
#include "kv/testing/temp_dir.h"
#include "plan_params.h"

namespace {

// One Windows target. The built flag comes from the build's configuration, and both tests pass
// over a width where it is false, so the paths of such a width are not used.
struct Width {
  int bits;
  const char* extension;
  const char* objdump;
  bool built;
};

const Width kWidths[] = {
    {64, ".mexw64", SIMBLOCKS_OBJDUMP_W64, SIMBLOCKS_HAVE_WINDOWS_W64},
    {32, ".mexw32", SIMBLOCKS_OBJDUMP_W32, SIMBLOCKS_HAVE_WINDOWS_W32},
};

// The platform's calls a plug-in may import, by DLL.
const std::map<std::string, std::set<std::string>> kAllowedImports = {
    {"libmx.dll",
     {"mxIsNumeric", "mxIsComplex", "mxGetPr", "mxGetN", "mxGetM", "mxCreateDoubleMatrix_700", "mxCalloc",
      "mxIsEmpty", "mxGetDimensions_700"}},
    {"libmex.dll", {"mexErrMsgTxt"}},
};

// The status stays -1 when the command could not be started or did not exit normally, so a test
// for 0 covers those cases too.
struct CommandResult {
  int status = -1;
  std::string out;
};

// Runs a shell command and collects its standard output. Standard error is not captured, so what a
// tool prints there is absent from the result.
CommandResult run(const std::string& command) {
  CommandResult result;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, n);
  // The pipe has been read to its end by now. Closing it waits for the command and yields the raw
  // wait status, which the next line turns into an exit code, or -1 if a signal ended the command.
  int raw = ::pclose(pipe);
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return result;
}

std::string windows_dir(const Width& width) {
  return std::string(SIMBLOCKS_WINDOWS_DIR) + "/w" + std::to_string(width.bits);
}

// Lists the blocks that are built for this width. The same list gives the expected plug-in files
// and the lines of the plan, so both tests cover the same set.
std::vector<std::string> blocks_of(const Width& width) {
  std::vector<std::string> names;
  for (const sftest::BlockListEntry& entry : sftest::block_list())
    if (std::count(entry.widths.begin(), entry.widths.end(), width.bits)) names.push_back(entry.name);
  return names;
}

struct PeTables {
  std::vector<std::string> exports;
  std::map<std::string, std::vector<std::string>> imports;  // by DLL
};

// The export names and the imports by DLL of objdump -p's listing.
PeTables pe_tables(const std::string& listing) {
  PeTables tables;
  std::istringstream lines(listing);
  // The parser is a small state machine over the listing: dll holds the library whose import lines
  // are being read and is empty outside such a list, while in_exports is true between the export
  // heading and the first line without a bracket.
  std::string line, dll;
  bool in_exports = false;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string first, second, third;
    // An import line such as "2a4c 12 mxGetPr" has a hexadecimal first word, a decimal second and
    // a name third. The third is read further down, only when a DLL is current and the first two
    // words exist, so headings and other lines add nothing.
    words >> first >> second;
    if (line.find("DLL Name:") != std::string::npos) {
      // The name starts two characters after the colon, past the colon and one space: "DLL Name:
      // libmx.dll" gives "libmx.dll".
      dll = line.substr(line.find(':') + 2);
      continue;
    }
    if (line.find("[Ordinal/Name Pointer] Table") != std::string::npos) {
      in_exports = true;
      continue;
    }
    if (in_exports) {
      // An export line carries its ordinal in brackets and then the name: "[   0] mexFunction"
      // gives "mexFunction". Lines without a closing bracket end the table and go on to the import
      // test below.
      std::size_t close = line.find(']');
      if (close != std::string::npos) {
        std::istringstream rest(line.substr(close + 1));
        std::string name;
        if (rest >> name) tables.exports.push_back(name);
        continue;
      }
      in_exports = false;
    }
    // An import entry under its DLL: hint-table address, ordinal hint, name.
    if (!dll.empty() && !first.empty() && !second.empty() && words >> third &&
        first.find_first_not_of("0123456789abcdef") == std::string::npos &&
        second.find_first_not_of("0123456789") == std::string::npos &&
        (std::isalpha(third[0]) || third[0] == '_'))
      tables.imports[dll].push_back(third);
    // A blank line closes the current DLL's list, so that later parts of the listing cannot be
    // taken for its imports.
    if (line.empty()) dll.clear();
  }
  return tables;
}

TEST(WindowsPlugins, EachExportsItsEntryAloneAndImportsOnlyThePlatformsNamedCalls) {
  int checked = 0;
  for (const Width& width : kWidths) {
    if (!width.built) {
      std::cout << "no " << width.bits << "-bit Windows build\n";
      continue;
    }
    ++checked;
    std::string folder = windows_dir(width) + "/plugins";
    std::set<std::string> files;
    for (const auto& file : std::filesystem::directory_iterator(folder)) files.insert(file.path().filename());
    std::set<std::string> want;
    for (const std::string& name : blocks_of(width)) want.insert(name + width.extension);
    // Whole sets are compared, so a plug-in that was not built and a stray file in the folder both
    // fail.
    EXPECT_EQ(files, want) << "the " << width.bits << "-bit plug-ins";
    for (const std::string& file : want) {
      CommandResult listing = run(std::string(width.objdump) + " -p '" + folder + "/" + file + "'");
      ASSERT_EQ(listing.status, 0) << file;
      PeTables tables = pe_tables(listing.out);
      // Equality with a list of one rejects a missing entry as well as an additional export.
      EXPECT_EQ(tables.exports, std::vector<std::string>{"mexFunction"}) << file;
      // Without this, a listing from which no import was read would pass the loop below with
      // nothing checked.
      EXPECT_FALSE(tables.imports.empty()) << file;
      for (const auto& [dll, names] : tables.imports) {
        auto allowed = kAllowedImports.find(dll);
        // This has to be an ASSERT: the inner loop goes through the iterator, which must not be
        // the end of the map.
        ASSERT_NE(allowed, kAllowedImports.end()) << file << " imports from " << dll;
        for (const std::string& name : names)
          EXPECT_TRUE(allowed->second.count(name)) << file << ": " << name;
      }
    }
  }
  if (checked == 0) GTEST_SKIP() << "no Windows build (KV_CROSS_TESTS off or no mingw-w64)";
}

// One plan over every block of the width, with dialog values where a block
// has parameters.
std::string plan_for(const Width& width) {
  std::string plan;
  for (const std::string& name : blocks_of(width)) {
    // The seed depends only on the name's length and the width, so a plan is the same on each run:
    // a name of 17 characters gives 17 * 7 + 64 = 183 for 64 bits and 151 for 32.
    plan += name + " steps=3 seed=" + std::to_string(name.size() * 7 + width.bits);
    sftest::LoadedBlock block(sftest::plugin_path(name, width.bits));
    // The sizes pass has to come before the next statement, because the number of parameters the
    // block expects is read from its declarations.
    block.host.sizes_pass();
    for (const std::string& value : sftest::plan_params(name, block.host.declarations().expected_params))
      plan += " " + value;
    plan += "\n";
  }
  return plan;
}

// The Windows program ends its lines with a carriage return and a line feed, the Linux one with a
// line feed alone; dropping the returns makes the two outputs comparable.
std::string without_carriage_returns(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  return text;
}

// Debian's wine starts the programs of a width through that width's loader
// (the 32-bit one comes with wine32). Without the loader the width is
// skipped; with it, a run that prints nothing or fails is a failure.
bool wine_starts_width(int bits) {
  return std::filesystem::exists(bits == 64 ? "/usr/lib/wine/wine64" : "/usr/lib/wine/wine");
}

TEST(WindowsPlugins, RunUnderWineAsTheLinuxBuildDoes) {
  if (std::string(SIMBLOCKS_WINE).empty()) GTEST_SKIP() << "wine is not installed";
  kv::testing::TempDir dir;
  std::string prefix = std::string(SIMBLOCKS_WINE_PREFIX);
  // These settings keep wine's state in the build's own prefix, silence its debug output, and
  // disable mscoree and mshtml, so that wine does not offer to install Mono or Gecko while it sets
  // up the prefix.
  std::string environment = "WINEPREFIX='" + prefix + "' WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=' ";
  int compared = 0;
  std::string skipped;
  for (const Width& width : kWidths) {
    if (!width.built) continue;
    std::string plan_file = dir.write_file("plan" + std::to_string(width.bits) + ".txt", plan_for(width));
    // The Linux run is the reference and reads the same plan file as the wine run. It comes before
    // the check for the wine loader, so a fault there shows even where wine cannot start the
    // width.
    CommandResult linux_run =
        run("'" + std::string(SFHOST_PATH) + "' --plan '" + plan_file + "' --folder '" + SIMBLOCKS_LINUX_DIR +
            "/w" + std::to_string(width.bits) + "' --extension .mexa64");
    ASSERT_EQ(linux_run.status, 0) << linux_run.out;
    if (!wine_starts_width(width.bits)) {
      skipped += "wine cannot start " + std::to_string(width.bits) + "-bit programs here (" +
                 (width.bits == 32 ? "the 32-bit wine, wine32, is not installed" : "no 64-bit wine loader") + "); ";
      continue;
    }
    std::string windows = windows_dir(width);
    // Wine maps drive Z: to the root of the file system, so an absolute Linux path only needs that
    // prefix. A run of more than 600 seconds is ended by timeout, whose nonzero exit status then
    // fails the check below.
    CommandResult wine_run = run(environment + "timeout 600 '" + SIMBLOCKS_WINE + "' '" + windows +
                                 "/bin/sfhost.exe' --plan 'Z:" + plan_file + "' --folder 'Z:" + windows +
                                 "/plugins' --extension " + width.extension + " 2>/dev/null");
    EXPECT_EQ(wine_run.status, 0) << width.bits << "-bit host program under wine";
    EXPECT_FALSE(wine_run.out.empty()) << "the " << width.bits << "-bit host program printed nothing";
    EXPECT_EQ(without_carriage_returns(wine_run.out), linux_run.out) << width.bits << "-bit plug-ins";
    ++compared;
  }
  // The test counts as skipped only if no width was compared. If one was compared and another
  // could not start, the test keeps its result and the reason is printed instead.
  if (compared == 0) GTEST_SKIP() << skipped;
  if (!skipped.empty()) std::cout << "skipped: " << skipped << '\n';
}

}  // namespace

// The results record in the JSON settings store, read back with Python's
// json module; the store's retries while another holder locks the file.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "kv/prog/json_settings_store.h"
#include "kv/prog/programming_results.h"
#include "kv/testing/shared_sandbox.h"
#include "kv/testing/temp_dir.h"

namespace kv::prog {
namespace {

// Each test gets its own sandbox and folder, but programming_statistics() is reached through a
// function and not held here, so the tests set the figures they depend on.
class ResultsTest : public ::testing::Test {
 protected:
  ResultsTest() { sandbox.host.install(); }

  void set_results_file(const std::string& path) {
    sandbox.host.set_setting("KVDEBUG", kResultsFileKey, path);
  }

  // What Python's json module reads at `expression` (in terms of d, the file's object).
  std::string python(const std::string& path, const std::string& expression) const {
    // The expression is pasted into print(), so one with commas prints its values separated by
    // single spaces, the form the expected strings have.
    const std::string script = dir.write_file(
        "read.py", "import json,sys\nd=json.load(open(sys.argv[1]))\nprint(" + expression + ")\n");
    // The shell splits this command at blanks, so neither the script's path nor the file's may
    // contain one.
    const std::string command = "python3 " + script + " " + path;
    // Only standard output is captured. If Python fails, for instance on a missing key, its
    // message goes elsewhere and the result is an empty string, which fails the caller's
    // comparison.
    std::FILE* pipe = ::popen(command.c_str(), "r");
    std::string out;
    char buffer[256];
    while (pipe != nullptr && std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
    if (pipe != nullptr) ::pclose(pipe);
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }

  kv::testing::SharedSandbox sandbox;
  kv::testing::TempDir dir;
};

TEST_F(ResultsTest, WithoutAPathNothingIsWritten) {
  write_programming_results(0);
  const std::string path = dir.file("results.json");
  set_results_file(path);
  // A path of blanks counts as no path; it replaces the good one just set, so the second write
  // must not create that file either.
  set_results_file("  ");
  write_programming_results(0);
  EXPECT_NE(::access(path.c_str(), F_OK), 0);
}

TEST_F(ResultsTest, AGoodRunIsRecordedBothWaysInLowerCase) {
  const std::string path =
      dir.write_file("results.json", R"({"other":[1,2],"kvsettings":{"tool":{"x":"y"}}})");
  set_results_file(path);
  set_results_device_name("MKV10Z32");
  // The figures show the rounding. 2'000'000 us is 2000 ms, and 8192 bytes in 2 s is 4096 bytes a
  // second, recorded as 4. 999 us is cut to 0 ms, yet the rate still uses the microseconds: 1000
  // bytes in 999 us gives 1001. No count of bytes read is set, so the read rate is 0.
  ProgrammingStatistics& s = programming_statistics();
  s.bytes_programmed = 8192;
  s.programming_time_us = 2'000'000;
  s.block_write_bytes = 1000;
  s.download_only_time_us = 999;
  s.block_read_time_us = 1500;
  s.sampling_point_array = "0110";
  write_programming_results(0);

  // Each value in the section and the section in a section of the value's name.
  const auto both = [](const std::string& name) {
    return "d['kvsettings']['results']['" + name + "'], d['kvsettings']['" + name + "']['results']";
  };
  EXPECT_EQ(
      python(path, "d['kvsettings']['results']['brenvo_result'], d['kvsettings']['results']['device'], " +
                       both("programming time (ms)") + ", " + both("flash programming rate (kb/s)") + ", " +
                       both("block write time (ms)") + ", " + both("ram write rate (kb/s)") + ", " +
                       both("ram read rate (kb/s)") + ", " + both("sampling point array")),
      "0 MKV10Z32 2000 2000 4 4 0 0 1001 1001 0 0 0110 0110");
  // What other tools keep in the file stays.
  EXPECT_EQ(python(path, "d['other'], d['kvsettings']['tool']['x']"), "[1, 2] y");
}

TEST_F(ResultsTest, AFailedRunRecordsItsCodeAndZeros) {
  const std::string path = dir.file("results.json");
  set_results_file(path);
  // The section name is configurable and is lowered before use: Station2 is read back as station2,
  // both as a section and as a key inside the other sections.
  sandbox.host.set_setting("KVDEBUG", kResultsSectionKey, "Station2");
  programming_statistics().bytes_programmed = 8192;
  programming_statistics().programming_time_us = 2'000'000;
  programming_statistics().sampling_point_array = "01";
  write_programming_results(35);
  // The code is kept, while the figures set above are written as zeros and the sampling text as
  // empty; repr makes that empty string visible in the output.
  EXPECT_EQ(python(path, "d['kvsettings']['station2']['brenvo_result']"), "35");
  EXPECT_EQ(python(path,
                   "d['kvsettings']['station2']['number of bytes programmed'], "
                   "d['kvsettings']['flash programming rate (kb/s)']['station2'], "
                   "repr(d['kvsettings']['station2']['sampling point array'])"),
            "0 0 ''");
  // Writing the failed result also clears the shared statistics, so these figures do not carry
  // over into a later run.
  EXPECT_EQ(programming_statistics().bytes_programmed, 0);
}

TEST_F(ResultsTest, AFileThatIsNoSettingsStoreIsLeftAsItWas) {
  // Text that is no JSON, JSON whose top level is no object, and an object whose kvsettings is a
  // number: each must survive byte for byte.
  for (const char* content : {"not json at all", "[1,2,3]", R"({"kvsettings":7})"}) {
    SCOPED_TRACE(content);
    const std::string path = dir.write_file("results.json", content);
    set_results_file(path);
    write_programming_results(0);
    EXPECT_EQ(kv::testing::read_file(path), content);
  }
  // An object without kvsettings is accepted: the section is added beside what is there. Python
  // prints JSON's true as True.
  const std::string path = dir.write_file("bare.json", R"({"mine":true})");
  set_results_file(path);
  write_programming_results(0);
  EXPECT_EQ(python(path, "d['mine'], d['kvsettings']['results']['brenvo_result']"), "True 0");
}

TEST_F(ResultsTest, TheStoreWaitsForAnotherHolderAndGivesUpAfter26Attempts) {
  const std::string path = dir.write_file("held.json", R"({"kvsettings":{}})");
  // flock locks belong to the open file description, so this separate open conflicts with the
  // store's own even within one process.
  const int holder = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);
  const std::int64_t before = sandbox.clock.now();
  const OpenedStore opened = open_store_with_retries(path);
  EXPECT_EQ(opened.outcome, StoreOpening::unusable);
  // 26 attempts have 25 waits between them, each 10'000 on the sandbox clock, so 250'000 in all.
  EXPECT_EQ(sandbox.clock.now() - before, 25 * 10'000);
  std::string why;
  // Saving meets the same lock: it fails, gives a reason that mentions the lock, and leaves the
  // content as it was.
  EXPECT_FALSE(save_store_with_retries(new_store(), path, why));
  EXPECT_NE(why.find("lock"), std::string::npos) << why;
  EXPECT_EQ(kv::testing::read_file(path), R"({"kvsettings":{}})");

  ::flock(holder, LOCK_UN);
  EXPECT_EQ(open_store_with_retries(path).outcome, StoreOpening::loaded);
  ::close(holder);
  // A file that does not exist has its own outcome, distinct from one that exists but cannot be
  // used.
  EXPECT_EQ(open_store_with_retries(dir.file("none.json")).outcome, StoreOpening::missing);
}

}  // namespace
}  // namespace kv::prog

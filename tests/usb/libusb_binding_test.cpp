// Where libusb is looked for, and what a library that lacks an entry leaves.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include <string>
#include <vector>

#include "kv/dyn_lib.h"
#include "kv/host_settings.h"
#include "kv/testing/capture_log.h"
#include "kv/usb/libusb_binding.h"
#include "kv/usb/usb_device_access.h"
#include "usb_fixture.h"

namespace kvtest {
namespace {

using namespace kv::usb;

std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(LibusbSearchOrder, FollowsLibusb1PresenceAndTheSupportFolder) {
  kv::testing::SharedSandbox sandbox;
  kv::testing::TempDir folder;
  const std::vector<std::string> own = kv::system_library_candidates("libkv64-0.1.so.4");
  const std::vector<std::string> system = kv::system_library_candidates("libusb-0.1.so.4");
  const std::string support_copy = folder.path() + "/libusb-0.1.so.4";
  // With no candidates for the own build, the rows with and without libusb 1.0 would expect the
  // same lists and prove nothing.
  ASSERT_FALSE(own.empty());

  struct Case {
    const char* what;
    bool libusb1;
    bool support_folder;
    std::vector<std::string> expected;
  } cases[] = {
      {"libusb 1.0 present: own build first", true, true, joined(joined(own, {support_copy}), system)},
      {"libusb 1.0 absent: support folder first", false, true, joined({support_copy}, system)},
      // Without a host and an override the support folder is relative: never tried.
      {"no absolute support folder", false, false, system},
      {"no absolute support folder, libusb 1.0 present", true, false, joined(own, system)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // An empty string stands for no override, and setting it still counts as success.
    ASSERT_TRUE(kv::set_support_folder_override(c.support_folder ? folder.path() : ""));
    EXPECT_EQ(libusb_search_order(c.libusb1), c.expected);
    // A relative path would depend on the current directory, so each candidate must start with a
    // slash.
    for (const std::string& candidate : libusb_search_order(c.libusb1)) EXPECT_EQ(candidate.front(), '/');
  }
}

TEST(LibusbSearchOrder, AFolderOthersMayWriteIsNeverSearched) {
  kv::testing::SharedSandbox sandbox;
  kv::testing::TempDir base;
  const std::string open_folder = base.make_dir("open");
  ::chmod(open_folder.c_str(), 0777);
  // A loadable library is placed there, so the folder is passed over for its permissions and not
  // for being empty.
  kvemu::LibusbStandin::place(open_folder);
  EXPECT_FALSE(kv::set_support_folder_override(open_folder));
  // rfind with position 0 tests for a prefix: a result of 0 would mean that the candidate lies in
  // the refused folder.
  for (const std::string& candidate : libusb_search_order(true))
    EXPECT_NE(candidate.rfind(open_folder, 0), 0u) << candidate;
}

TEST_F(UsbTest, TheSupportFolderCopyIsFoundFirstAndFullyBound) {
  EXPECT_TRUE(libusb_usable());
  EXPECT_EQ(libusb_loaded_path(), standin.path());
  EXPECT_EQ(libusb_bound_entry_count(), kLibusbEntryCount);
}

TEST_F(UsbTest, ABuildThatFailsToLoadGivesWayToTheNextCandidate) {
  // The file exists but is no shared object, so the loader itself rejects it and the search must
  // go on to the second path.
  const std::string broken = support.write_file("libkv64-0.1.so.4", "not a shared object");
  EXPECT_TRUE(load_libusb_from({broken, standin.path()}));
  EXPECT_EQ(libusb_loaded_path(), standin.path());
}

TEST_F(UsbTest, NothingLoadableIsReportedOnce) {
  EXPECT_FALSE(
      load_libusb_from({support.file("absent/libkv64-0.1.so.4"), support.file("absent/libusb-0.1.so.4")}));
  EXPECT_FALSE(libusb_loaded());
  EXPECT_TRUE(host_output_contains("Unable to load libusb-0.1.so.4"));
  // With nothing loaded, wrappers that return pointers give null and those that return numbers
  // give -1.
  EXPECT_EQ(libusb_get_busses(), nullptr);
  EXPECT_EQ(libusb_bulk_read(nullptr, 0x81, nullptr, 0, 0), -1);
}

TEST(LibusbBinding, AMissingEntryIsReportedAndEveryWrapperFails) {
  kv::testing::SharedSandbox sandbox;
  sandbox.host.install();
  kv::testing::TempDir folder;
  kvemu::LibusbStandin standin(folder.path(), kvemu::LibusbStandinKind::without_usb_reset);
  auto probe =
      std::make_shared<kvemu::FramedUsbDevice>(device_config(0x10, 0x100, "Kelvane,USB-TH-ARM,AB12"));
  standin.registry().plug(1, probe);

  // The load reports failure, yet the library stays loaded: loaded and usable are separate states,
  // and the count is one short of full.
  EXPECT_FALSE(load_libusb_file(standin.path()));
  EXPECT_TRUE(libusb_loaded());
  EXPECT_FALSE(libusb_usable());
  EXPECT_EQ(libusb_bound_entry_count(), kLibusbEntryCount - 1);
  const auto& output = sandbox.host.output();
  // Stops the test here if there is no line, because the next check indexes the first one.
  ASSERT_EQ(output.size(), 1u);
  EXPECT_NE(output[0].find("FUNCTION NOT FOUND : usb_reset"), std::string::npos);

  libusb_init();
  EXPECT_EQ(libusb_find_busses(), 0);
  EXPECT_EQ(libusb_find_devices(), 0);
  EXPECT_EQ(libusb_get_busses(), nullptr);
  EXPECT_EQ(libusb_open(nullptr), nullptr);
  std::uint8_t byte = 0;
  EXPECT_EQ(libusb_close(nullptr), -1);
  EXPECT_EQ(libusb_bulk_write(nullptr, 2, &byte, 1, 10), -1);
  EXPECT_EQ(libusb_bulk_read(nullptr, 0x81, &byte, 1, 10), -1);
  EXPECT_EQ(libusb_claim_interface(nullptr, 0), -1);
  EXPECT_EQ(libusb_release_interface(nullptr, 0), -1);
  EXPECT_EQ(libusb_clear_halt(nullptr, 0x81), -1);
  // The library is never called: a walk sees no bus and opens nothing.
  EXPECT_TRUE(libusb_list_or_open_device(nullptr));
  // A probe is plugged into the registry, so a walk that did reach the library could have found
  // it.
  EXPECT_EQ(libusb_found_devices().count, 0);
  EXPECT_EQ(standin.registry().open_handle_count(), 0u);
  EXPECT_EQ(standin.registry().bad_handle_count(), 0u);
  // The incomplete library is still loaded at this point and has to be released explicitly.
  unload_libusb();
}

TEST(LibusbBinding, LoadAndUnloadAreLogged) {
  kv::testing::SharedSandbox sandbox;
  kv::testing::TempDir folder;
  const std::string copy = kvemu::LibusbStandin::place(folder.path());
  kv::testing::CapturingLogSink log;
  EXPECT_TRUE(load_libusb_file(copy));
  EXPECT_TRUE(log.contains("DUV:LIBUSB Load Successful.(" + copy + ")"));
  // A failed load does not fall back on the copy loaded just before: afterwards nothing is loaded.
  EXPECT_FALSE(load_libusb_file(folder.file("missing.so")));
  EXPECT_FALSE(libusb_loaded());
  EXPECT_TRUE(log.contains("DUV:LIBUSB Load Failure.(" + folder.file("missing.so") + ")"));
  // The number is the loader's errno, which it does not always set.
  const std::string tail = " while loading library : " + folder.file("missing.so");
  // Only the start and the end of the line are compared, since the number between them can vary.
  EXPECT_TRUE(std::any_of(log.lines().begin(), log.lines().end(), [&](const std::string& line) {
    return line.starts_with("DUV:LIBUSB Error ") && line.ends_with(tail);
  }));

  // The loader's own words say what is wrong with a file that is there.
  const std::string broken = folder.write_file("broken.so", "not a library");
  EXPECT_FALSE(load_libusb_file(broken));
  // Opening the same file directly yields the loader's message on this system, so its wording need
  // not be written into the test.
  kv::DynLib probe;
  ASSERT_FALSE(probe.open(broken));
  EXPECT_TRUE(log.contains("DUV:LIBUSB loader : " + probe.last_error())) << probe.last_error();
  EXPECT_NE(probe.last_error().find(broken), std::string::npos);
}

TEST(LibusbBinding, Libusb1ProbeLeavesNothingLoaded) {
  kv::testing::SharedSandbox sandbox;
  bool installed = false;
  for (const std::string& candidate : kv::system_library_candidates("libusb-1.0.so.0"))
    installed = installed || std::filesystem::exists(candidate);
  EXPECT_EQ(libusb1_available(), installed);
  // RTLD_NOLOAD gives a handle only for a library already in memory, so null shows that the
  // availability check left none behind.
  for (const std::string& candidate : kv::system_library_candidates("libusb-1.0.so.0"))
    EXPECT_EQ(::dlopen(candidate.c_str(), RTLD_LAZY | RTLD_NOLOAD), nullptr) << candidate;
}

}  // namespace
}  // namespace kvtest

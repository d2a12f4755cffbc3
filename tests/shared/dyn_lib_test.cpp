/*
 * Checks the run-time loading of shared libraries with a small demo library. DynLib opens a
 * library, and a DynTable looks up its entries there by name; an entry that was not found can
 * still be called and gives a fixed failure value. The later tests cover the search order, which
 * takes absolute paths from the support folder and fixed system folders.
 */
#include "kv/dyn_lib.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kv/host_settings.h"
#include "kv/testing/shared_sandbox.h"
#include "kv/testing/temp_dir.h"

namespace {

// Each entry registers itself with the table through *this, so declaration order is binding order.
// The last argument is the result while the entry is unbound; a void entry needs none.
struct BinderDemoApi : kv::DynTable {
  kv::DynEntry<int()> kvbd_calls{*this, "kvbd_calls", -1};
  kv::DynEntry<int(int, int)> kvbd_add{*this, "kvbd_add", -1};
  kv::DynEntry<int(int)> kvbd_missing{*this, "kvbd_missing", 77};
  kv::DynEntry<const char*()> kvbd_name{*this, "kvbd_name", nullptr};
  kv::DynEntry<void(int*)> kvbd_touch{*this, "kvbd_touch"};
};

TEST(DynLib, BindsTheTableAndMissingEntriesGiveTheirFailureValue) {
  kv::DynLib lib;
  ASSERT_TRUE(lib.open(KV_BINDER_DEMO_LIBRARY)) << lib.last_error();
  BinderDemoApi api;
  std::vector<std::string> seen;
  kv::BindReport report = api.bind(
      lib, [&](const char* name, bool found) { seen.push_back(std::string(name) + (found ? "+" : "-")); });
  EXPECT_EQ(report.bound, 4u);
  EXPECT_EQ(report.missing, (std::vector<std::string>{"kvbd_missing"}));
  EXPECT_FALSE(report.complete());
  EXPECT_FALSE(api.all_bound());
  // The callback sees found and missing entries alike, in the order of their declaration.
  EXPECT_EQ(seen, (std::vector<std::string>{"kvbd_calls+", "kvbd_add+", "kvbd_missing-", "kvbd_name+",
                                            "kvbd_touch+"}));

  // Taken as a starting point, because the counter lives in the library and may not be at zero.
  int calls = api.kvbd_calls();
  EXPECT_EQ(api.kvbd_add(2, 3), 5);
  EXPECT_STREQ(api.kvbd_name(), "binder demo");
  int target = 0;
  api.kvbd_touch(&target);
  EXPECT_EQ(target, 42);
  EXPECT_EQ(api.kvbd_missing(5), 77);
  EXPECT_FALSE(api.kvbd_missing.bound());
  // The three counted calls are add, name and touch. The missing entry never reaches the library,
  // and kvbd_calls does not count itself.
  EXPECT_EQ(api.kvbd_calls(), calls + 3);

  api.unbind();
  EXPECT_EQ(api.kvbd_add(2, 3), -1);
  EXPECT_EQ(api.kvbd_name(), nullptr);
  api.kvbd_touch(&target);  // no call, no crash
  // The table can be bound again to the same open library after unbind.
  api.bind(lib);
  EXPECT_EQ(api.kvbd_calls(), calls + 3);  // the unbound calls never reached the library
}

TEST(DynLib, FailedOpenBindsNothing) {
  kv::DynLib lib;
  EXPECT_FALSE(lib.open("/nonexistent/libnothing.so"));
  EXPECT_FALSE(lib.is_open());
  EXPECT_FALSE(lib.last_error().empty());
  BinderDemoApi api;
  kv::BindReport report = api.bind(lib);
  EXPECT_EQ(report.bound, 0u);
  // Binding to a closed library is allowed and reports every entry as missing.
  EXPECT_EQ(report.missing.size(), api.size());
  EXPECT_EQ(api.kvbd_add(1, 1), -1);
}

TEST(DynLib, OpensTheFirstCandidateThatLoads) {
  kv::DynLib lib;
  ASSERT_TRUE(lib.open_first({"/nonexistent/a.so", KV_BINDER_DEMO_LIBRARY, "/nonexistent/b.so"}));
  EXPECT_EQ(lib.path(), KV_BINDER_DEMO_LIBRARY);
  // Moving hands over the open library and leaves the source closed, so it is owned by one object
  // at a time.
  kv::DynLib moved = std::move(lib);
  EXPECT_TRUE(moved.is_open());
  EXPECT_FALSE(lib.is_open());
  EXPECT_NE(moved.symbol("kvbd_add"), nullptr);
  EXPECT_EQ(moved.symbol("kvbd_missing"), nullptr);
  EXPECT_TRUE(kv::DynLib::loadable(KV_BINDER_DEMO_LIBRARY));
  EXPECT_FALSE(kv::DynLib::loadable("/nonexistent/a.so"));
}

TEST(DynLib, BareNamesAreLookedForInFixedSystemFoldersOnly) {
  std::vector<std::string> candidates = kv::system_library_candidates("libc.so.6");
  ASSERT_GE(candidates.size(), 4u);
  // Absolute paths keep the system loader from searching its own path, which it does for a name
  // without a slash.
  for (const std::string& c : candidates) {
    EXPECT_EQ(c.front(), '/') << c;
    EXPECT_EQ(std::filesystem::path(c).filename(), "libc.so.6");
  }
  EXPECT_EQ(candidates.back(), "/usr/lib/libc.so.6");
  kv::DynLib libc;
  EXPECT_TRUE(libc.open_first(candidates)) << libc.last_error();
  EXPECT_TRUE(kv::system_library_candidates("sub/libc.so.6").empty());
  EXPECT_TRUE(kv::system_library_candidates("").empty());
}

TEST(DynLib, SupportFolderCopyIsFoundFirst) {
  kv::testing::SharedSandbox sandbox;
  kv::testing::TempDir dir;
  std::string sup = dir.make_dir("sup");
  ::chmod(sup.c_str(), 0755);
  std::filesystem::copy_file(KV_BINDER_DEMO_LIBRARY, sup + "/kvbinder_demo.so");
  // The override has to be in place before library_search_order builds its list of candidates.
  ASSERT_TRUE(kv::set_support_folder_override(sup));
  kv::DynLib lib;
  ASSERT_TRUE(lib.open_first(kv::library_search_order("kvbinder_demo.so")));
  EXPECT_EQ(lib.path(), sup + "/kvbinder_demo.so");
}

TEST(DynLib, RefusedSupportFolderCannotSupplyALibrary) {
  kv::testing::SharedSandbox sandbox;
  kv::testing::TempDir dir;
  std::string planted = dir.make_dir("planted");
  ::chmod(planted.c_str(), 0777);
  // The same working library as in the test before, so the failure comes from the folder's mode
  // 0777 and not from the file.
  std::filesystem::copy_file(KV_BINDER_DEMO_LIBRARY, planted + "/kvbinder_demo.so");
  EXPECT_FALSE(kv::set_support_folder_override(planted));
  kv::DynLib lib;
  EXPECT_FALSE(lib.open_first(kv::library_search_order("kvbinder_demo.so")));
}

}  // namespace

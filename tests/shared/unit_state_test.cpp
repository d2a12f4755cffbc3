/*
 * Resets units in bulk and checks whose state changes, first inside this program and then across
 * two loaded copies of one library. The first test reads the result from three function-local
 * units and a shared log of reset calls. The second drives each copy through entry points bound by
 * name.
 */
#include "kv/unit_state.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kv/dyn_lib.h"
#include "kv/gui_decl.h"
#include "kv/testing/temp_dir.h"

namespace {

struct Counter {
  int value = 7;
};

std::vector<std::string>& reset_order() {
  static std::vector<std::string> order;
  return order;
}

Counter& plain_unit() {
  static kv::UnitState<Counter> s;
  return *s;
}

Counter& first_custom_unit() {
  // Sets -1 rather than the default 7, so that the test can tell this callback from a fresh
  // Counter.
  static kv::UnitState<Counter> s{[](Counter& c) {
    reset_order().push_back("first");
    c.value = -1;
  }};
  return *s;
}

Counter& second_custom_unit() {
  static kv::UnitState<Counter> s{[](Counter&) { reset_order().push_back("second"); }};
  return *s;
}

TEST(UnitState, ResetAllGivesFreshStateOrRunsTheUnitsOwnResetLastUsedFirst) {
  // Each static unit is built at its first call, so the order of these lines fixes the expected
  // "second", "first".
  plain_unit().value = 3;
  first_custom_unit().value = 3;
  second_custom_unit().value = 3;
  reset_order().clear();
  kv::reset_all_units();
  EXPECT_EQ(plain_unit().value, 7);
  EXPECT_EQ(first_custom_unit().value, -1);
  EXPECT_EQ(second_custom_unit().value, 3) << "its reset keeps the value";
  EXPECT_EQ(reset_order(), (std::vector<std::string>{"second", "first"}));
}

// Each loaded copy of a library keeps its own list: resetting one copy leaves
// the other copy's units, and this program's, as they are.
TEST(UnitState, EachLibraryCopyResetsOnlyItsOwnUnits) {
  kv::testing::TempDir folder;
  const std::string a = folder.file("copy_a.so");
  const std::string b = folder.file("copy_b.so");
  // The dynamic loader maps one file once per process, so two sets of statics need two separate
  // files.
  std::filesystem::copy_file(KV_UNIT_COPY_DEMO, a);
  std::filesystem::copy_file(KV_UNIT_COPY_DEMO, b);

  struct Api : kv::DynTable {
    kv::DynEntry<void(int)> set{*this, "kvuc_set_terminate"};
    kv::DynEntry<int()> get{*this, "kvuc_terminate", -1};
    kv::DynEntry<void()> reset_all{*this, "kvuc_reset_all_units"};
  };
  kv::DynLib library_a, library_b;
  ASSERT_TRUE(library_a.open(a)) << library_a.last_error();
  ASSERT_TRUE(library_b.open(b)) << library_b.last_error();
  Api copy_a, copy_b;
  ASSERT_TRUE(copy_a.bind(library_a).complete());
  ASSERT_TRUE(copy_b.bind(library_b).complete());

  // All three flags start set, so each check shows whose reset cleared which.
  kv::set_terminate_flag(true);
  copy_a.set(1);
  copy_b.set(1);
  copy_b.reset_all();
  EXPECT_EQ(copy_b.get(), 0);
  EXPECT_EQ(copy_a.get(), 1);
  EXPECT_TRUE(kv::terminate_flag());
  kv::reset_all_units();
  EXPECT_FALSE(kv::terminate_flag());
  EXPECT_EQ(copy_a.get(), 1);
  copy_a.reset_all();
  EXPECT_EQ(copy_a.get(), 0);
}

}  // namespace

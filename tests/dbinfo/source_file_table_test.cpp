/*
 * Checks how source file names get their numbers and what happens when the name table runs out of
 * room. PUT_DEBUG_FILE returns a number counted from 1, and its boolean chooses between searching
 * the stored names first and storing without a look. The table is state shared through the
 * library, so both tests open a SharedSandbox before the first put.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kv/dbinfo/per_core.h"
#include "kv/testing/shared_sandbox.h"

namespace kv::dbinfo {
namespace {

TEST(SourceFiles, NamesAreKeptAsGivenAndASearchIgnoresCaseAndSeparators) {
  kv::testing::SharedSandbox sandbox;
  EXPECT_EQ(PUT_DEBUG_FILE("src/a/b.c", false), 1u);
  EXPECT_EQ(PUT_DEBUG_FILE("/home/u/Main.c", true), 2u);
  ASSERT_NE(get_source_file_record(1), nullptr);
  EXPECT_EQ(get_source_file_record(1)->name, "src/a/b.c");
  EXPECT_EQ(get_source_file_record(2)->name, "/home/u/Main.c");
  EXPECT_EQ(PUT_DEBUG_FILE("SRC\\A\\B.C", true), 1u);
  EXPECT_EQ(PUT_DEBUG_FILE("/HOME/U/main.c", true), 2u);
  EXPECT_EQ(PUT_DEBUG_FILE("src/a/b.c", false), 3u) << "without a search a name is stored again";
  EXPECT_EQ(PUT_DEBUG_FILE("src/a/b.c", true), 1u) << "a search finds the first slot";
  // add_debug_file reports success as a boolean; the count of 4 covers numbers 1 and 2, the
  // repeated name in 3, and x.c.
  EXPECT_TRUE(add_debug_file("x.c"));
  EXPECT_EQ(get_debug_file_count(), 4u);
  EXPECT_EQ(get_source_file_record(0), nullptr) << "number 0 means no file";
  EXPECT_EQ(get_source_file_record(5), nullptr);
}

TEST(SourceFiles, TheTableHolds20000NamesAndSaysOnceWhenItIsFull) {
  kv::testing::SharedSandbox sandbox;
  sandbox.host.install();
  for (std::uint32_t i = 1; i <= 20000; ++i)
    ASSERT_EQ(PUT_DEBUG_FILE("f" + std::to_string(i) + ".c", false), i);
  EXPECT_TRUE(sandbox.host.output().empty());
  EXPECT_EQ(PUT_DEBUG_FILE("extra.c", true), 0u);
  // This second refusal must add no message, which is why the output checked next holds a single
  // line.
  EXPECT_FALSE(add_debug_file("more.c"));
  EXPECT_EQ(sandbox.host.output(),
            (std::vector<std::string>{
                "UERROR - Source file table full (20000 files): extra.c and any further source "
                "files are not stored.\n"}));
  EXPECT_EQ(get_debug_file_count(), 20000u);
  EXPECT_EQ(PUT_DEBUG_FILE("F20000.C", true), 20000u) << "names already stored are still found";
  EXPECT_EQ(PUT_DEBUG_FILE("f1.c", true), 1u);

  // Clearing resets the "already reported" state along with the names, so refilling leads to a
  // second message.
  clear_debug_records();
  EXPECT_EQ(get_debug_file_count(), 0u);
  for (std::uint32_t i = 1; i <= 20000; ++i) PUT_DEBUG_FILE("g" + std::to_string(i), false);
  EXPECT_EQ(PUT_DEBUG_FILE("again.c", false), 0u);
  EXPECT_EQ(sandbox.host.output().size(), 2u) << "a table filled anew says so anew";
}

}  // namespace
}  // namespace kv::dbinfo

#include "kv/ini_file.h"

#include <gtest/gtest.h>

#include "kv/testing/temp_dir.h"

namespace {

TEST(IniFile, ParsesSectionsKeysAndComments) {
  kv::IniFile ini = kv::IniFile::parse(
      "\xEF\xBB\xBF"
      "orphan=ignored\n"
      "[ runControl ]\r\n"
      "; comment=no\n"
      "# also=no\r"
      "  numcores = 2  \n"
      "NumCores=3\n"
      "empty=\n"
      "novalue\n"
      "=nokey\n"
      "[other\n"
      "a=1\n"
      "[RUNCONTROL]\n"
      "extra=yes\n");
  EXPECT_EQ(ini.value("RUNCONTROL", "NUMCORES"), "2");  // the first occurrence wins
  EXPECT_EQ(ini.value("runcontrol", "extra"), "yes");   // a repeated section adds to the first
  EXPECT_EQ(ini.value("runControl", "empty"), "");
  EXPECT_FALSE(ini.value("runControl", "comment"));
  EXPECT_FALSE(ini.value("runControl", "also"));
  EXPECT_FALSE(ini.value("runControl", "novalue"));
  EXPECT_FALSE(ini.value("runControl", "orphan"));
  EXPECT_EQ(ini.value("other", "a"), "1");
  EXPECT_TRUE(ini.has_section("Other"));
  EXPECT_FALSE(ini.has_section("missing"));
  ASSERT_EQ(ini.sections().size(), 2u);
  EXPECT_EQ(ini.sections()[0].name, "runControl");
}

TEST(IniFile, ReadsIntegersInTheRunTimeSyntax) {
  kv::IniFile ini = kv::IniFile::parse("[s]\ndec=-3\nhex=$1F\nchex=0x10\nbad=1 2\nword=abc\n");
  EXPECT_EQ(ini.read_integer("s", "dec", 0), -3);
  EXPECT_EQ(ini.read_integer("s", "hex", 0), 31);
  EXPECT_EQ(ini.read_integer("s", "chex", 0), 16);
  EXPECT_EQ(ini.read_integer("s", "bad", 7), 7);
  EXPECT_EQ(ini.read_integer("s", "word", 7), 7);
  EXPECT_EQ(ini.read_integer("s", "absent", 7), 7);
  EXPECT_EQ(ini.read_string("s", "absent", "d"), "d");
}

TEST(IniFile, WritesAndReadsBack) {
  kv::testing::TempDir dir;
  kv::IniFile ini = kv::IniFile::parse("[A]\nx=1\n");
  ini.set_value("a", "X", "2");
  ini.set_value("B", "y", "3");
  EXPECT_EQ(ini.to_text(), "[A]\nx=2\n\n[B]\ny=3\n");
  std::string path = dir.file("out.ini");
  ASSERT_TRUE(ini.save(path));
  std::optional<kv::IniFile> loaded = kv::IniFile::load(path);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->value("b", "Y"), "3");
  EXPECT_FALSE(kv::IniFile::load(dir.file("missing.ini")));
  EXPECT_FALSE(kv::IniFile::load(dir.path()));
  EXPECT_FALSE(ini.save(dir.file("no/folder/out.ini")));
}

}  // namespace

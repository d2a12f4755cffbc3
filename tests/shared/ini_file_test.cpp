/*
 * Checks the INI parser and writer on text in memory and on real files. Parsing keeps the original
 * lines next to the looked-up values, so a changed file can be written back with its comments,
 * order and odd lines intact. Lookups ignore case and take the first of several equal keys. The
 * file tests cover which paths load accepts, the reason it reports otherwise, and how save
 * replaces a file.
 */
#include "kv/ini_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "kv/testing/temp_dir.h"

namespace {

// The lone \r after "# also=no" has to end that line; otherwise "numcores = 2" would be part of
// the comment and the lookup would give 3. The header "[other" opens a section even without its
// bracket, and a key before the first header belongs to no section.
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
  // "empty=" yields an empty text, whereas "novalue", having no equals sign, yields no value at
  // all.
  EXPECT_EQ(ini.value("runControl", "empty"), "");
  EXPECT_FALSE(ini.value("runControl", "comment"));
  EXPECT_FALSE(ini.value("runControl", "also"));
  EXPECT_FALSE(ini.value("runControl", "novalue"));
  EXPECT_FALSE(ini.value("runControl", "orphan"));
  EXPECT_EQ(ini.value("other", "a"), "1");
  EXPECT_TRUE(ini.has_section("Other"));
  EXPECT_FALSE(ini.has_section("missing"));
  // Three headers give two sections, because the repeated one is merged, and the first spelling of
  // the name is kept.
  ASSERT_EQ(ini.sections().size(), 2u);
  EXPECT_EQ(ini.sections()[0].name, "runControl");
}

// The whole value must be a number: "1 2" gives the default 7 and not 1. Both "$" and "0x" mark
// hexadecimal.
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
  // Setting "X" changes the existing "x" and keeps the file's spelling. A new section goes to the
  // end, after an empty line.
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

TEST(IniFile, WritingKeepsEveryLineItDidNotChange) {
  const std::string text =
      "; written by the IDE\n"
      "orphan=before any section\n"
      "[STARTUP]\n"
      "# the probe\n"
      "PORT = 21\n"
      "a line that is no key\n"
      "port=99\n"
      "\n"
      "[FRDBG]\n"
      "Connect=0\n";
  kv::IniFile ini = kv::IniFile::parse(text);
  EXPECT_EQ(ini.to_text(), text) << "unchanged, byte for byte";

  ini.set_value("startup", "Port", "41");
  ini.set_value("STARTUP", "RESET_DELAY", "5");
  ini.set_value("KVDEBUG", "DOTRIM", "1");
  // Only the first PORT line changes; it keeps its key's spelling but loses the blanks around the
  // equals sign. The new key is inserted right after it, ahead of the duplicate "port=99", which
  // stays and is still ignored by lookups.
  EXPECT_EQ(ini.to_text(),
            "; written by the IDE\n"
            "orphan=before any section\n"
            "[STARTUP]\n"
            "# the probe\n"
            "PORT=41\n"
            "RESET_DELAY=5\n"
            "a line that is no key\n"
            "port=99\n"
            "\n"
            "[FRDBG]\n"
            "Connect=0\n"
            "\n"
            "[KVDEBUG]\n"
            "DOTRIM=1\n");
  EXPECT_EQ(kv::IniFile::parse(ini.to_text()).value("STARTUP", "PORT"), "41");

  // The byte-order mark stays; a second one is a part of the first line (found by the fuzzer).
  const std::string marked = "\xEF\xBB\xBF\xEF\xBB\xBF\x01[s]\nk=v\n";
  EXPECT_EQ(kv::IniFile::parse(marked).to_text(), marked);
  // The first line now begins with the second mark, so its "[s]" does not stand at the start and
  // opens no section.
  EXPECT_FALSE(kv::IniFile::parse(marked).has_section("s"));
}

TEST(IniFile, OnlyTextWithASectionCountsAsSettings) {
  struct Case {
    std::string text;
    bool ini;
  };
  // Empty text and comments alone are accepted as well, since they hold nothing that contradicts
  // the format. The last text needs its length of 11 because a plain C string would end at the
  // zero byte: 8 characters of valid settings and 3 more bytes, which are enough to refuse it.
  const Case cases[] = {
      {"", true},
      {"; only a comment\n\n", true},
      {"[STARTUP]\nPORT=21\n", true},
      {"key=before\n[s]\n", true},
      {"{\"port\": 21}\n", false},
      {"#!/bin/sh\necho hello\n", false},
      {"PORT=21\n", false},
      {std::string("[s]\nk=v\n\0\x7F"
                   "ELF",
                   11),
       false},
  };
  for (const Case& c : cases) EXPECT_EQ(kv::IniFile::looks_like_ini(c.text), c.ini) << c.text;
}

TEST(IniFile, LoadTellsWhyAFileIsNotTaken) {
  kv::testing::TempDir dir;
  // Opening a FIFO for reading normally blocks until a writer appears, so a load that did not
  // guard against this would hang here.
  const std::string fifo = dir.file("fifo.ini");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string path;
    kv::IniLoadError error;
  };
  const Case cases[] = {
      {dir.write_file("good.ini", "[s]\nk=v\n"), kv::IniLoadError::none},
      {dir.file("missing.ini"), kv::IniLoadError::missing},
      {dir.path(), kv::IniLoadError::not_regular},
      {fifo, kv::IniLoadError::not_regular},
      {dir.write_file("notes.txt", "just some notes\n"), kv::IniLoadError::not_ini},
  };
  for (const Case& c : cases) {
    // No case expects this starting value, so load must set the error itself, to none on success
    // as well.
    kv::IniLoadError error = kv::IniLoadError::unreadable;
    EXPECT_EQ(kv::IniFile::load(c.path, &error).has_value(), c.error == kv::IniLoadError::none) << c.path;
    EXPECT_EQ(error, c.error) << c.path;
  }
}

TEST(IniFile, SaveReplacesTheFileWholeAndRefusesWhatIsNoRegularFile) {
  kv::testing::TempDir dir;
  const std::string path = dir.write_file("settings.ini", "[A]\nx=1\n");
  // The unusual mode 0640 shows whether the replacement takes over the old file's permissions.
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  const std::string link = dir.file("link.ini");
  std::filesystem::create_symlink(path, link);
  kv::IniFile ini = kv::IniFile::parse("[A]\nx=2\n");
  ASSERT_TRUE(ini.save(link));
  EXPECT_TRUE(std::filesystem::is_symlink(link)) << "the link stays, its file is replaced";
  EXPECT_EQ(kv::testing::read_file(path), "[A]\nx=2\n");
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);

  const std::string fifo = dir.file("fifo.ini");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(ini.save(fifo));
  // For root, replacing this path would put an ordinary file where the device was, so save has to
  // refuse anything that is not a regular file.
  EXPECT_FALSE(ini.save("/dev/null"));
  EXPECT_FALSE(ini.save(dir.path()));

  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    names.push_back(entry.path().filename().string());
  // Directory entries come in no fixed order, so they are sorted before the comparison.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"fifo.ini", "link.ini", "settings.ini"})) << "no temporary file";
}

}  // namespace

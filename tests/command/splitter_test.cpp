// Splitting a command text into words.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command_fixture.h"
#include "kv/command/command_parser.h"

namespace commandtest {
namespace {

using namespace kv::command;

// Checks how a command text is cut into words and how many of them are kept. A text goes to
// look_up_command or parse_command, which leave the result in the parser's state, and word_count
// and word, numbered from 1, read it back. A new parse replaces the earlier words, so they are
// copied or checked before the next one. Two limits meet here: 200 characters of text and 40
// words.
std::vector<std::string> words_of(const std::string& text) {
  look_up_command(text);
  std::vector<std::string> words;
  for (std::int32_t n = 1; n <= word_count(); ++n) words.emplace_back(word(n));
  return words;
}

// Word n reads as the number n, so word(40) being "40" shows that the words were cut at the end.
std::string numbered_words(int count) {
  std::string text = "MD";
  for (int i = 2; i <= count; ++i) text += " " + std::to_string(i);
  return text;
}

using SplitterTest = CommandTest;

TEST_F(SplitterTest, SeparatorsEndWordsAndRunsOfThemMakeNoEmptyWords) {
  struct Case {
    std::string text;
    std::vector<std::string> words;
  };
  // The first word is turned to upper case, the others keep theirs.
  const Case cases[] = {
      {"mm 20000000=5", {"MM", "20000000", "5"}},
      {"mm 20000000.5", {"MM", "20000000.5"}},
      {"  a ,, b\t\t= c  ", {"A", "b", "c"}},
      {"x a,b;c\"d'e#f<g{h|i}j", {"X", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}},
      {"x !$%&()*+-./:>?@[\\]^_~", {"X", "!$%&()*+-./:>?@[\\]^_~"}},
      {"x ab\x7F"
       "cd\xC3\xA9"
       "ef\x01gh",
       {"X", "ab", "cd", "ef", "gh"}},
      {"md Foo BAR", {"MD", "Foo", "BAR"}},
      {"", {}},
      {std::string(198, 'a') + " bcd", {std::string(198, 'A'), "b"}},
      {"x " + std::string(250, 'q'), {"X", std::string(198, 'q')}},
  };
  for (const Case& c : cases) EXPECT_EQ(words_of(c.text), c.words) << c.text;
  EXPECT_FALSE(shown("Ignoring extra parameters."));
}

TEST_F(SplitterTest, FortyWordsAreKeptAndMoreGiveMessage40UnlessTheLineIsARemark) {
  struct Case {
    std::string text;
    std::int32_t count;
    bool message;
  };
  // 39 words of 4 characters and blanks, then one of 5: exactly 200 characters.
  std::string exactly_filled = "MDxx";
  // Each round adds 5 characters, such as " w002" for 2: 4 + 38 * 5 + 6 = 200.
  for (int i = 2; i <= 39; ++i) exactly_filled += " w" + std::to_string(1000 + i).substr(1);
  exactly_filled += " 12345";
  ASSERT_EQ(exactly_filled.size(), 200u);
  const Case cases[] = {
      {numbered_words(39), 39, false}, {numbered_words(40), 40, true},
      {numbered_words(45), 40, true},  {"REM" + numbered_words(45).substr(2), 40, false},
      {exactly_filled, 40, false},
  };
  for (const Case& c : cases) {
    sandbox.host.clear_output();
    look_up_command(c.text);
    EXPECT_EQ(word_count(), c.count) << c.text;
    EXPECT_EQ(shown("Ignoring extra parameters."), c.message) << c.text;
  }
  look_up_command(numbered_words(45));
  EXPECT_EQ(word_count(), 40);
  EXPECT_EQ(word(40), "40");
}

TEST_F(SplitterTest, TheParsedTextIsPaddedAndAFirstSemicolonIsNoComment) {
  parse_command("md 1;2", "core1 md 1;2 ; raw");
  EXPECT_EQ(word_count(), 2);
  EXPECT_EQ(command_text(), "md 1;2");
  EXPECT_EQ(command_line(), "core1 md 1;2 ; raw");
  EXPECT_EQ(parsed_text(), "md 1" + std::string(196, ' '));
  // A semicolon in first place acts as a plain separator, so MD is still word 1.
  parse_command(";md 1", ";md 1");
  EXPECT_EQ(word_count(), 2);
  EXPECT_EQ(word(1), "MD");
}

}  // namespace
}  // namespace commandtest

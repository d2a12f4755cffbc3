// The splitter and the four-pass look-up of the keyword tables.
#include "kv/command/command_parser.h"

#include <array>

#include "kv/command/keyword_tables.h"
#include "kv/engine/messages.h"
#include "kv/kstring.h"
#include "kv/unit_state.h"

namespace kv::command {
namespace {

constexpr std::uint32_t kMessageExtraParameters = 40;

// The result of the last parse, shared by the functions below. Views handed out by the accessors
// point into it, so the next parse invalidates them.
struct ParsedCommand {
  ShortStr255 command_text;
  std::string command_line;
  ShortStr255 parsed_text;
  std::array<std::string, kMaxWords> words;
  std::int32_t word_count = 0;
  std::int32_t current_command = kNoKeyword;
};

ParsedCommand& state() {
  static UnitState<ParsedCommand> s;
  return *s;
}

// The character is upper-cased only for the range test, so letters of either case count. Whatever
// is not listed, such as a blank, comma, semicolon or equals sign, separates words.
bool is_word_character(char c) {
  const char upper = upcase_char(c);
  if ((upper >= 'A' && upper <= 'Z') || (upper >= '0' && upper <= '9')) return true;
  return std::string_view("!$%&()*+-./:>?@[\\]^_~").find(c) != std::string_view::npos;
}

// Fills the words; true when a 41st word began.
bool split_words(std::string_view padded, ParsedCommand& p) {
  for (std::string& w : p.words) w.clear();
  std::int32_t count = 1;
  for (char c : padded) {
    if (count > static_cast<std::int32_t>(kMaxWords)) break;
    std::string& current = p.words[static_cast<std::size_t>(count - 1)];
    if (is_word_character(c)) {
      current += c;
    } else if (!current.empty()) {
      // Only a separator after a non-empty word moves on, so runs of separators count as one.
      ++count;
    }
  }
  const bool overflow = count > static_cast<std::int32_t>(kMaxWords);
  if (overflow) count = kMaxWords;
  // Trailing padding opens a word that never fills. "DUMP 100,200 " reaches count 4 with an empty
  // fourth word, which this takes back to 3.
  if (p.words[static_cast<std::size_t>(count - 1)].empty()) --count;
  p.word_count = count;
  return overflow;
}

// Each pass keeps the last record that matches, as a scan of the whole table does.
std::int32_t find_in(std::span<const KeywordRecord> table, std::string_view typed, bool flag_dropped) {
  std::int32_t found = kNoKeyword;
  for (const KeywordRecord& r : table) {
    std::string_view keyword = r.keyword();
    if (flag_dropped) {
      if (keyword.empty() || keyword.front() != '_') continue;
      keyword.remove_prefix(1);
    }
    if (keyword == typed) found = r.number;
  }
  return found;
}

// Table order outranks the kind of match: a target keyword found by dropping its leading
// underscore wins over an exact match in the UI table.
std::int32_t look_up_keyword(std::string_view typed) {
  for (std::span<const KeywordRecord> table : {target_command_table(), ui_command_table()})
    for (bool flag_dropped : {false, true})
      if (std::int32_t number = find_in(table, typed, flag_dropped); number != kNoKeyword) return number;
  return kNoKeyword;
}

}  // namespace

void look_up_command(std::string_view text) {
  ParsedCommand& p = state();
  const ShortStr255 padded = pad_right(text.substr(0, kParsedTextWidth), kParsedTextWidth);
  if (split_words(padded.view(), p) && p.words[0] != "REM") engine::show_message(kMessageExtraParameters);
  p.current_command = kNoKeyword;
  // Only the keyword is upper-cased; the arguments keep the case they were typed in.
  p.words[0] = upper_case(p.words[0]);
  p.current_command = look_up_keyword(p.words[0]);
  p.parsed_text = padded;
}

// Both strings are stored before the look-up, because the comment is stripped from the stored text
// and not from the parameter.
void parse_command(std::string_view text, std::string_view line) {
  ParsedCommand& p = state();
  p.command_text = text;
  p.command_line = line;
  look_up_command(command_text_without_comment());
}

// Cuts at the first semicolon: "GO 100 ; start" becomes "GO 100 ". A semicolon in the very first
// position is left alone, so the whole text comes back.
std::string_view command_text_without_comment() {
  const std::string_view text = state().command_text.view();
  const std::size_t comment = text.find(';');
  return comment != std::string_view::npos && comment > 0 ? text.substr(0, comment) : text;
}

std::int32_t current_command() { return state().current_command; }
void set_current_command(std::int32_t number) { state().current_command = number; }
std::int32_t word_count() { return state().word_count; }

// Counts from 1, where word 1 is the upper-cased keyword and word 2 the first argument.
// Out-of-range numbers give an empty view, so callers may test a word without checking the count
// first.
std::string_view word(std::int32_t n) {
  const ParsedCommand& p = state();
  if (n < 1 || n > p.word_count) return {};
  return p.words[static_cast<std::size_t>(n - 1)];
}

std::string_view command_text() { return state().command_text.view(); }
std::string_view command_line() { return state().command_line; }
std::string_view parsed_text() { return state().parsed_text.view(); }

}  // namespace kv::command

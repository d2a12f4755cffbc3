/*
 * Answers the requests a test application makes through a block of mailbox words. Word 0 selects
 * the request, and the chosen handler takes addresses, lengths and values from the words after it
 * and puts its results back into the same block. Text and data stay in target memory, so the
 * handlers fetch them from there, after checking the lengths against the limits. Which word
 * carries the result or an error differs from request to request, so a change to one handler's
 * layout does not carry over to the others.
 */
#include <algorithm>
#include <chrono>
#include <ctime>
#include <string>
#include <vector>

#include "kv/kvdialogs.h"
#include "kv/prog/algo/algorithm_target.h"
#include "kv/prog/program/calibration_test.h"
#include "kv/prog/program/feature_table.h"
#include "kv/prog/status_output.h"

namespace kv::prog::program {
namespace {

inline constexpr std::size_t kShownCharacters = 255;

// A count of zero gives an empty vector without any access to the target.
std::vector<std::uint8_t> read_bytes(std::uint32_t address, std::uint32_t count) {
  std::vector<std::uint8_t> bytes(count);
  std::vector<std::uint8_t> failed(count);
  if (count != 0) algo::algorithm_target().read_block(address, count, 1, bytes.data(), failed.data());
  return bytes;
}

// What the application says is shown as plain text: no control codes, at most 255 characters.
std::string plain_text(std::uint32_t address, std::uint32_t count) {
  std::string text;
  for (std::uint8_t b : read_bytes(address, count)) {
    if (text.size() == kShownCharacters) break;
    // Each control code becomes one space, so the text keeps its length; bytes from 128 up pass
    // unchanged.
    text += b < 32 || b == 127 ? ' ' : static_cast<char>(b);
  }
  return text;
}

void text_and_blank_line(const std::string& text) {
  write_status_text(text);
  write_status_line("");
}

// Words 1 and 2 hold the value's address and length, words 3 and 4 the name's. Word 5 is cleared
// before the checks, and word 15 is written only when a length is refused.
void add_feature(MailboxWords& w) {
  w[5] = 0;
  if (w[4] >= kTextLengthLimit) {
    w[15] = 2;
    text_and_blank_line("Error: Add Feature string greater than 255 characters");
    return;
  }
  if (w[2] > kFeatureValueLimit) {
    w[15] = 2;
    text_and_blank_line("Error: Add Feature value greater than " + std::to_string(kFeatureValueLimit) +
                        " bytes");
    return;
  }
  // The name is stored with its raw bytes. The status line reads the same range again as plain
  // text, so control codes are replaced only in what is shown.
  const std::vector<std::uint8_t> name = read_bytes(w[3], w[4]);
  const FeatureBytes value = read_bytes(w[1], w[2]);
  write_status_line("");
  text_and_blank_line("Feature Recovered from programmed application : " + plain_text(w[3], w[4]) +
                      " with a length of " + std::to_string(w[2]) + " bytes.");
  store_feature(std::string(name.begin(), name.end()), value);
}

void input_query(MailboxWords& w) {
  if (w[4] >= kTextLengthLimit || w[5] >= kTextLengthLimit) {
    w[15] = 2;
    text_and_blank_line("TESTLOG Error: Input Query string greater than 255 characters");
    return;
  }
  // The text at word 2 goes into the query as the starting value, and the same string holds the
  // answer afterwards.
  std::string value = plain_text(w[2], w[5]);
  if (hostlink::KVInputQuery(true, "Run Test value request from test application", plain_text(w[1], w[4]),
                             value)) {
    // The answer must fit where the application can take it: at most 255 bytes and the zero.
    value.resize(std::min(value.size(), kShownCharacters));
    std::vector<std::uint8_t> bytes(value.begin(), value.end());
    bytes.push_back(0);
    // The answer replaces the starting text at the same address. Word 5 counts it without the
    // closing zero: "abc" writes 4 bytes and reports 3.
    algo::algorithm_target().write_block(w[2], static_cast<std::uint32_t>(bytes.size()), bytes.data());
    w[5] = static_cast<std::uint32_t>(value.size());
    w[15] = 0;
    write_status_line("INPUT QUERY RESULT: " + value);
  } else {
    w[15] = 1;
    write_status_line("INPUT QUERY : No input");
  }
  write_status_line("");
}

void write_to_log(MailboxWords& w) {
  w[3] = 0;
  if (w[2] >= kTextLengthLimit) {
    text_and_blank_line("Error: Write to Log string greater than 255 characters");
    w[15] = 1;
    return;
  }
  write_status_line("");
  write_status_line("TESTLOG : " + plain_text(w[1], w[2]));
}

// Words 1 to 4 are the addresses of four texts and words 5 to 8 their lengths, so text i has its
// length in word i + 4. One length over the limit refuses the whole dialog.
void display_dialog(MailboxWords& w) {
  for (std::size_t i = 5; i <= 8; ++i) {
    if (w[i] < kTextLengthLimit) continue;
    text_and_blank_line("Error: Display Dialog string greater than 255 characters");
    // Word 0 keeps the request code; the rest become zero, so word 9 reads the same as when no
    // button was chosen.
    std::fill(w.begin() + 1, w.end(), 0);
    return;
  }
  const std::int32_t button =
      hostlink::show_choice_dialog("Run Test Display Dialog", plain_text(w[1], w[5]), plain_text(w[2], w[6]),
                                   plain_text(w[3], w[7]), plain_text(w[4], w[8]), 3);
  if (button == -1) {
    w[9] = 0;
    return;
  }
  w[9] = static_cast<std::uint32_t>(button);
  text_and_blank_line("Display Dialog button chosen was number " + std::to_string(button));
}

void give_time(MailboxWords& w, bool utc) {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  // Taken from the same clock reading as the seconds, so the two cannot belong to different
  // moments.
  const auto milliseconds =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm t{};
  if (utc) {
    gmtime_r(&seconds, &t);
  } else {
    localtime_r(&seconds, &t);
  }
  char date[32];
  char time[32];
  std::strftime(date, sizeof date, "%Y-%m-%d", &t);
  std::strftime(time, sizeof time, "%H:%M:%S", &t);
  write_status_text(utc ? "UTC Time:    " : "Local Time:    ");
  text_and_blank_line(std::string("Date = ") + date + " Time = " + time);
  // tm_year counts from 1900 and tm_mon from 0: 124 and 2 are handed over as 2024 and 3.
  w[1] = static_cast<std::uint32_t>(t.tm_year + 1900);
  w[2] = static_cast<std::uint32_t>(t.tm_mon + 1);
  w[3] = static_cast<std::uint32_t>(t.tm_mday);
  w[4] = static_cast<std::uint32_t>(t.tm_hour);
  w[5] = static_cast<std::uint32_t>(t.tm_min);
  w[6] = static_cast<std::uint32_t>(t.tm_sec);
  w[7] = static_cast<std::uint32_t>(milliseconds);
  w[8] = 0;
}

}  // namespace

void serve_test_run_request(MailboxWords& words) {
  switch (words[0]) {
    case kAddFeatureRequest:
      add_feature(words);
      return;
    case kInputQueryRequest:
      input_query(words);
      return;
    case kWriteToLogRequest:
      write_to_log(words);
      return;
    case kDisplayDialogRequest:
      display_dialog(words);
      return;
    case kLocalTimeRequest:
      give_time(words, false);
      return;
    case kUtcTimeRequest:
      give_time(words, true);
      return;
    default:
      words[15] = 1;
      text_and_blank_line("Error: Command Code " + std::to_string(words[0]) + " not yet implemented");
  }
}

}  // namespace kv::prog::program

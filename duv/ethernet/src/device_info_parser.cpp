// The device-information text of a network programmer, parsed word by word
// into a TDeviceInfo. Fields the text lacks keep their defaults.
#include <charconv>
#include <cstdint>
#include <string>

#include "kv/ethernet/device_info.h"
#include "kv/ethernet/duration_text.h"

namespace kv::ethernet {
namespace {

constexpr std::string_view kMakerShortName = "Kelvane";
constexpr std::string_view kNoDuration = "--h--m";
constexpr std::string_view kNoSecondDuration = "--h:--m";
constexpr std::int32_t kUnknownDeviceType = 255;

// The parser's view of the text: the current word is what precedes the
// first comma of what is left.
class WordCursor {
 public:
  explicit WordCursor(std::string_view text) : rest_(text) {}
  bool comma_left() const { return rest_.find(',') != std::string_view::npos; }
  // Without a comma this is empty, so the final word can only be had through rest(). For "a,b" the
  // first word is "a"; after one advance word() is empty and rest() is "b".
  std::string_view word() const {
    std::size_t comma = rest_.find(',');
    return comma == std::string_view::npos ? std::string_view() : rest_.substr(0, comma);
  }
  // Does nothing once no comma is left, which keeps the final word available in rest().
  void advance() {
    std::size_t comma = rest_.find(',');
    if (comma != std::string_view::npos) rest_.remove_prefix(comma + 1);
  }
  std::string_view rest() const { return rest_; }

 private:
  std::string_view rest_;
};

bool decimal_number(std::string_view word, std::int64_t& value) {
  // std::from_chars accepts a minus sign but no plus sign, so a leading plus is dropped here.
  if (!word.empty() && word.front() == '+') word.remove_prefix(1);
  if (word.empty()) return false;
  auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  // The whole word must be used up: "12" passes, "12a" and " 12" do not.
  return error == std::errc() && end == word.data() + word.size();
}

std::int32_t device_type_of(std::string_view word) {
  std::int64_t value = 0;
  // Parsing in 64 bits lets the range be checked before narrowing: 3000000000 is a valid number
  // but gives type 255.
  if (!decimal_number(word, value) || value < INT32_MIN || value > INT32_MAX) return kUnknownDeviceType;
  return static_cast<std::int32_t>(value);
}

// The caller needs is_number as well as the flag, because a plain false may mean the number 0 or a
// word that is no number.
bool flag_of(std::string_view word, bool& is_number) {
  std::int64_t value = 0;
  is_number = decimal_number(word, value);
  return is_number && value != 0;
}

ShortStr255 duration_of(std::string_view word) {
  std::int64_t seconds = 0;
  if (!decimal_number(word, seconds) || seconds < 0 || seconds > UINT32_MAX) return ShortStr255(kNoDuration);
  return duration_to_text(static_cast<std::uint32_t>(seconds));
}

ShortStr255 queried(const std::function<std::optional<ShortStr255>()>& query, std::string_view fallback) {
  // Calling an empty std::function would throw, so an unset query counts as unanswered.
  if (!query) return ShortStr255(fallback);
  std::optional<ShortStr255> answer = query();
  return answer ? *answer : ShortStr255(fallback);
}

// Expects the cursor on word 8. If that is the last word, the revision gets a fixed text;
// otherwise word 9 is the revision, whether or not a comma follows it.
void parse_type_zero_tail(WordCursor& cursor, TDeviceInfo& record, const DeviceInfoQueries* query_more) {
  if (!cursor.comma_left()) {
    record.word8 = cursor.rest();
    record.hardware_revision = "Rev. B";
  } else {
    record.word8 = cursor.word();
    cursor.advance();
    record.hardware_revision = cursor.comma_left() ? cursor.word() : cursor.rest();
  }
  // Without queries the defaults set by parse_device_info stay, so both durations read "--h--m".
  if (query_more == nullptr) return;
  record.architecture = queried(query_more->architecture, "none");
  record.mac_address = queried(query_more->mac_address, "");
  record.first_duration = queried(query_more->first_duration, kNoDuration);
  record.second_duration = queried(query_more->second_duration, kNoSecondDuration);
}

void parse_full_tail(WordCursor& cursor, TDeviceInfo& record) {
  if (!cursor.comma_left()) {
    record.word8 = cursor.rest();
    record.architecture.clear();
    record.mac_address.clear();
    record.first_duration = kNoDuration;
    record.second_duration = kNoDuration;
    return;
  }
  record.word8 = cursor.word();
  // Each call steps forward once, so the assignments below must stay in the order of the words in
  // the text.
  auto next_word = [&cursor] {
    cursor.advance();
    return cursor.word();
  };
  record.hardware_revision = next_word();
  record.mac_address = next_word();
  record.first_duration = duration_of(next_word());
  record.second_duration = duration_of(next_word());
  record.word13 = next_word();
  record.architecture = next_word();
  cursor.advance();
  record.rest_text = cursor.rest();
}

}  // namespace

void parse_device_info(std::string_view text, TDeviceInfo& record, const DeviceInfoQueries* query_more) {
  if (!text.starts_with(kMakerShortName)) return;
  // The cursor's views point into this copy, so they hold even if the caller's text changes while
  // the record is filled or the queries run.
  const std::string copy(text);
  WordCursor cursor(copy);
  // The same record may be parsed several times, so values from an earlier text are reset first.
  // The address is not touched, as it does not come from the text.
  record.word13.clear();
  record.architecture.clear();
  record.rest_text.clear();
  record.mac_address.clear();
  record.first_duration = kNoDuration;
  record.second_duration = kNoDuration;
  record.device_type = kUnknownDeviceType;

  // Steps over word 1, the maker's name, so that the cursor stands on the device type.
  cursor.advance();
  record.device_type = device_type_of(cursor.word());
  cursor.advance();
  record.device_name = cursor.word();
  cursor.advance();
  record.word4 = cursor.word();
  cursor.advance();
  bool is_number = false;
  record.flag5 = flag_of(cursor.word(), is_number);
  // A fifth word that is no number is read again as the sixth.
  if (is_number) cursor.advance();
  // With "x,abc" from word 5 on, both flags come from "x" and are false, and "abc" becomes word7.
  // With "1,0,abc" flag5 is true, flag6 is false and word7 is again "abc".
  record.flag6 = flag_of(cursor.word(), is_number);
  cursor.advance();
  record.word7 = cursor.word();
  cursor.advance();
  if (record.device_type == 0)
    parse_type_zero_tail(cursor, record, query_more);
  else
    parse_full_tail(cursor, record);
}

}  // namespace kv::ethernet

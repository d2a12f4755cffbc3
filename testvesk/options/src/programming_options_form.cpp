// The request and answer of the programming-options form and its loop.
#include "kv/session/programming_options_form.h"

#include <charconv>
#include <cmath>
#include <string>

#include "kv/javalink.h"
#include "kv/kstring.h"
#include "kv/session/device_record.h"
#include "kv/session/option_fields.h"
#include "kv/session/trim_settings.h"

namespace kv::session {
namespace {

using namespace kv::hostlink;

// These two words open each request and are compared with the first two of the answer; the button
// is acted on only if they match, apart from cancel.
constexpr std::uint16_t kFormWord1 = 5;
constexpr std::uint16_t kFormWord2 = 3;
// Button codes of the answer. A code other than these three counts as plain acceptance.
constexpr std::uint8_t kButtonDefaults = 1;
constexpr std::uint8_t kButtonCheck = 2;
constexpr std::uint8_t kButtonCancel = 3;

std::string trim_text(long double value) {
  return trim_string(real_to_str(static_cast<double>(value), 9, 2).view());
}

// Adds modulo 2^32, so passing 0 - base subtracts the base: with base 0x10000000, 0x400 becomes
// 0x10000400, and adding 0xF0000000 gives 0x400 again. Disabled ranges and the EEPROM entry are
// moved too.
void shift_ranges(vesk_data_struct& state, std::uint32_t offset) {
  PreserveRanges ranges(state);
  for (int entry = 1; entry <= kEepromRangeEntry; ++entry) {
    ranges[entry].start += offset;
    ranges[entry].end += offset;
  }
}

void put_preserve_range(const vesk_preserve_range_type& range, bool active) {
  javalink_put_boolean(active);
  javalink_put_string(hex_long(range.start).view());
  javalink_put_string(hex_long(range.end).view());
}

// The items go out without names or tags, so their order is the format and the number of strings
// must not vary with the state. The page is 1 for the first showing, then the result code of the
// previous answer.
void put_form(vesk_data_struct& state, std::uint8_t page) {
  const AlgorithmSettings& s = algorithm_settings();
  const DeviceRecord* device = device_record_of(state);
  PreserveRanges ranges(state);
  javalink_begin_request();
  javalink_put_word(kFormWord1);
  javalink_put_word(kFormWord2);
  javalink_put_byte(page);
  javalink_put_string(text_of(status_text(state)));
  javalink_put_boolean(erase_without_asking(state) != 0);
  javalink_put_byte(algorithm_index(state));
  for (std::size_t n = 0; n < kMaxAlternativeAlgorithms; ++n) {
    // Without a device record the same number of empty strings is sent, which keeps the later
    // items in their places.
    javalink_put_string(device ? trim_string(text_of(device->alternative_algorithms[n])) : std::string());
  }
  javalink_put_string(text_of(alternative_algorithm_path(state)));
  javalink_put_boolean(use_alternative_algorithm(state) != 0);
  javalink_put_boolean(auto_sync(state) != 0);
  javalink_put_boolean(state.do_trim != 0);
  for (TrimField field :
       {TrimField::range_low, TrimField::range_high, TrimField::value, TrimField::requested_frequency}) {
    javalink_put_string(trim_text(get_trim(state, field)));
  }
  javalink_put_boolean(state.custom_trim != 0);
  for (int n = 1; n <= 3; ++n) put_preserve_range(ranges[n], ranges[n].enabled != 0);
  javalink_put_boolean(s.partition_capable);
  javalink_put_boolean(eeprom_range_active(state) != 0);
  javalink_put_string(hex_long(ranges[kEepromRangeEntry].start).view());
  javalink_put_string(hex_long(ranges[kEepromRangeEntry].end).view());
  // Sent in the order of the FormMessage enumerators, so reordering the enumeration changes the
  // request.
  for (const ShortStr255& message : s.messages) javalink_put_string(message.view());
  javalink_put_boolean(flash_programming_dialog(state) != 0);
  javalink_put_boolean(s.partition_supported);
  javalink_put_boolean(state.do_partitioning != 0);
  javalink_put_string(hex_word(state.partition_param).view());
  javalink_put_string("EEPROM Data Set Size : FlexNVM Partition Code");
  javalink_put_string("EEPROM Data Set Size must be within 0x00..0x3F");
  javalink_put_string("FlexNVM Partition Code must be within 0x00...0x0E");
}

// Reads from the answer; a value that is not there gives false, 0 or empty.
std::uint8_t get_flag() {
  bool b = false;
  javalink_get_boolean(b);
  return b ? 1 : 0;
}
std::uint32_t get_number_text() {
  ShortStr255 text;
  std::int32_t value = 0;
  // Parsed as signed and cast back, so a negative result keeps its bits as an address in the upper
  // half.
  if (!javalink_get_string(text) || !str_to_integer(text.view(), value)) return 0;
  return static_cast<std::uint32_t>(value);
}
long double get_frequency_text() {
  ShortStr255 text;
  javalink_get_string(text);
  const std::string digits = trim_string(text.view());
  long double value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // The whole text must be a finite number: "31250.5" is taken, while "31250 Hz" gives 0.
  if (error != std::errc{} || end != digits.data() + digits.size() || !std::isfinite(value)) return 0;
  return value;
}

// Each read consumes the next item, so these calls must keep the answer's order, which differs
// from that of put_form: the requested frequency, for one, comes after the ranges here. Each
// setting is overwritten, also when its item is absent.
void read_answer_fields(vesk_data_struct& state) {
  PreserveRanges ranges(state);
  erase_without_asking(state) = get_flag();
  std::uint8_t index = 0;
  javalink_get_byte(index);
  algorithm_index(state) = index;
  ShortStr255 path;
  javalink_get_string(path);
  assign(alternative_algorithm_path(state), path.view());
  use_alternative_algorithm(state) = get_flag();
  auto_sync(state) = get_flag();
  state.do_trim = get_flag();
  for (int n = 1; n <= 3; ++n) {
    ranges[n].enabled = get_flag();
    ranges[n].start = get_number_text();
    ranges[n].end = get_number_text();
  }
  // The answer's EEPROM flag is read only to step past it; the range stays inactive whatever it
  // says.
  get_flag();
  eeprom_range_active(state) = 0;
  ranges[kEepromRangeEntry].start = get_number_text();
  ranges[kEepromRangeEntry].end = get_number_text();
  set_trim(state, TrimField::requested_frequency, get_frequency_text());
  state.custom_trim = get_flag();
  flash_programming_dialog(state) = get_flag();
  state.do_partitioning = get_flag();
  ShortStr255 parameter;
  std::uint16_t partition = 0;
  if (!javalink_get_string(parameter) || !str_to_word(parameter.view(), partition)) partition = 0;
  state.partition_param = partition;
  // Until some algorithm file has carried the partition line, the partition settings of the answer
  // are dropped. This comes after they are read, so it has the last word.
  if (!algorithm_settings().partition_supported) {
    state.do_partitioning = 0;
    state.partition_param = 0;
  }
}

std::string range_error(int n, std::string_view which) {
  return "Error: The preserve" + std::to_string(n) + " " + std::string(which) +
         " range address you have entered is not within the non-volatile memory range for this "
         "device/algorithm.";
}

std::string overlap_text(int kept, int disabled) {
  const std::string a = std::to_string(kept), b = std::to_string(disabled);
  return "An overlap was detected between Preserve Memory Ranges " + a + " and " + b +
         ". Both ranges have been combined in Memory Range " + a + ", and Memory Range " + b +
         " has been disabled.";
}

// Relies on the enumeration starting with start/end pairs: n = 2 gives 2 and 3, preserve2_start
// and preserve2_end.
void check_preserve_range(vesk_preserve_range_type& range, int n) {
  ShortStr255& start_message = form_message(static_cast<FormMessage>(2 * (n - 1)));
  ShortStr255& end_message = form_message(static_cast<FormMessage>(2 * (n - 1) + 1));
  // Cleared before the enabled test, so switching a range off also removes its old error.
  start_message.clear();
  end_message.clear();
  if (range.enabled == 0) return;
  // The packed record's fields are not aligned: work on copies.
  std::uint32_t start = Default_Range_Address(range.start);
  std::uint32_t end = Default_Range_Address(range.end);
  // A failed snap leaves the address unrounded. It is still stored below, so the form can show it
  // beside the error.
  if (!Snap_To_Sector(start, false)) start_message = range_error(n, "start");
  if (!Snap_To_Sector(end, true)) end_message = range_error(n, "end");
  range.start = start;
  range.end = end;
}

// Merges the second range into the first and switches the second off. The message is cleared
// first, so a notice from an earlier check disappears once the ranges no longer overlap.
void check_overlap(PreserveRanges& ranges, int kept, int disabled, FormMessage message) {
  vesk_preserve_range_type& a = ranges[kept];
  vesk_preserve_range_type& b = ranges[disabled];
  form_message(message).clear();
  if (a.enabled == 0 || b.enabled == 0) return;
  std::uint32_t start = a.start, end = a.end;
  const bool overlap = Merge_Ranges(start, end, b.start, b.end);
  a.start = start;
  a.end = end;
  if (!overlap) return;
  b.enabled = 0;
  form_message(message) = overlap_text(kept, disabled);
}

// Snapping comes before the overlap checks, so whole sectors are compared. The pair order lets
// range 1 grow before it meets range 3: 0x1000-0x17FF, 0x1400-0x1BFF and 0x1800-0x1FFF first give
// 0x1000-0x1BFF, then 0x1000-0x1FFF. By then ranges 2 and 3 are off and the last check does
// nothing.
std::uint8_t check_answer(vesk_data_struct& state) {
  PreserveRanges ranges(state);
  for (int n = 1; n <= 3; ++n) check_preserve_range(ranges[n], n);
  form_message(FormMessage::eeprom_start).clear();
  form_message(FormMessage::eeprom_end).clear();
  check_overlap(ranges, 1, 2, FormMessage::overlap_1_2);
  check_overlap(ranges, 1, 3, FormMessage::overlap_1_3);
  check_overlap(ranges, 2, 3, FormMessage::overlap_2_3);

  const long double requested = get_trim(state, TrimField::requested_frequency);
  // Both limits are allowed values. A frequency text that could not be read arrives as 0, so it is
  // outside whenever the low limit is above 0.
  const bool outside =
      requested < get_trim(state, TrimField::range_low) || requested > get_trim(state, TrimField::range_high);
  form_message(FormMessage::custom_trim) =
      state.custom_trim != 0 && outside ? "Error: Custom trim frequency is not within valid range" : "";

  for (std::size_t m = 0; m < kFormMessageCount; ++m) {
    const auto message = static_cast<FormMessage>(m);
    if (message == FormMessage::eeprom_start || message == FormMessage::eeprom_end) continue;
    // A merge notice holds the form back just as an error does, so the user sees the combined
    // range before it is accepted. The ranges remain absolute for that next showing.
    if (!form_message(message).empty()) return kFormShowAgain;
  }
  // The form works with absolute addresses and the record with addresses relative to the base, so
  // an accepted check takes the base off again.
  shift_ranges(state, 0u - algorithm_settings().base_address);
  return kFormAccepted;
}

}  // namespace

void Send_Programming_Options(vesk_data_struct& state, std::uint8_t page) {
  // Only the first showing adds the base. Later pages carry ranges that are already absolute, and
  // a second shift would add it twice.
  if (page == 1) shift_ranges(state, algorithm_settings().base_address);
  eeprom_range_active(state) = 0;
  put_form(state, page);
  // Connects when the host is there; without it the transmit clears the
  // reply, so no earlier answer is read again.
  javalink_active();
  KV_Javalink_Transmit();
}

std::uint8_t Receive_Programming_Options(vesk_data_struct& state) {
  javalink_check_reply();
  std::uint16_t w1 = 0, w2 = 0;
  std::uint8_t button = 0;
  javalink_get_word(w1);
  javalink_get_word(w2);
  javalink_get_byte(button);
  // Returns before read_answer_fields, so nothing from a cancelled answer reaches the record.
  if (button == kButtonCancel) return kFormCancelled;
  read_answer_fields(state);
  // With an empty reply both words are still 0, so this return ends the dialog loop instead of
  // showing the form again without end.
  if (w1 != kFormWord1 || w2 != kFormWord2) return kFormAccepted;
  if (button == kButtonDefaults) {
    // Must follow read_answer_fields, since it replaces the ranges and, if trimming is possible,
    // the requested frequency just read. The other settings of the answer stay.
    Reset_Programming_Ranges(state);
    state.custom_trim = 0;
    return kFormDefaults;
  }
  if (button == kButtonCheck) return check_answer(state);
  return kFormAccepted;
}

// The result of each answer is the page of the next request, so the form knows why it is shown
// again. Defaults and failed checks loop; acceptance and cancel end it.
std::uint8_t Programming_Options_Dialog(vesk_data_struct& state) {
  Send_Programming_Options(state, 1);
  std::uint8_t result = Receive_Programming_Options(state);
  while (result != kFormAccepted && result != kFormCancelled) {
    Send_Programming_Options(state, result);
    result = Receive_Programming_Options(state);
  }
  // Tells the form the final outcome; no answer to it is read.
  Send_Programming_Options(state, result);
  return result;
}

}  // namespace kv::session

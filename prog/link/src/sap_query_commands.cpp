// The programmer's commands of packet type 1 that only this library sends.
#include <algorithm>
#include <cstdio>

#include "kv/prog/link/sap_command_set.h"
#include "sap_requests.h"

namespace kv::prog {

using namespace sap_requests;
using sap::get_reply_string;
using sap::kSapDone;
using sap::kSapNoReply;
using sap::reply_first_byte;
using sap::reply_long;

namespace {

// The outcome of the query isn't passed on, so kSapDone doesn't prove that the programmer
// answered.
std::int32_t set_long(std::uint8_t code, std::uint32_t value) {
  send_query(with_long(code, value));
  return kSapDone;
}

// An encoding that yields no request is reported as too long, and nothing is sent. Otherwise the
// result is kSapDone, as in set_long.
std::int32_t set_text(std::uint8_t code, std::optional<std::string> encoded) {
  const std::optional<CommandStream> request = with_text(code, std::move(encoded));
  if (!request) return kSapTextTooLong;
  send_query(*request);
  return kSapDone;
}

// Reads the reply string even after a failed query; answered_text is the variant that tells the
// two cases apart.
ShortStr255 text_of(std::uint8_t code) {
  send_query(CommandStream(code));
  return get_reply_string();
}

// The text and 0, or an empty text and 10 when nothing answered.
std::int32_t answered_text(std::uint8_t code, ShortStr255& text) {
  if (!send_query(CommandStream(code))) {
    text.clear();
    return kSapNoReply;
  }
  text = get_reply_string();
  return kSapDone;
}

// A reply of 0xFFFFFFFF also converts to -1, so callers must go by the return code, not by the
// value, to see whether an answer came.
std::int32_t answered_value(std::uint8_t code, std::int32_t& value) {
  if (!send_query(CommandStream(code))) {
    value = -1;
    return kSapNoReply;
  }
  value = static_cast<std::int32_t>(reply_long());
  return kSapDone;
}

// Gives a fixed 1 rather than kSapDone, so callers can't test it in the same way as the setters'
// results.
std::int32_t trigger(std::uint8_t code) {
  send_query(CommandStream(code));
  return 1;
}

}  // namespace

// These four differ only in the command code; set_long fixes their request layout and result.
std::int32_t sap_q01_set(std::uint32_t value) { return set_long(0x01, value); }
std::int32_t sap_q02_set(std::uint32_t value) { return set_long(0x02, value); }
std::int32_t sap_q03_set(std::uint32_t value) { return set_long(0x03, value); }
std::int32_t sap_q04_set(std::uint32_t value) { return set_long(0x04, value); }

// Both values travel in one request, first before second.
void sap_q05_set_pair(std::uint32_t first, std::uint32_t second) {
  send_query(std::move(with_long(0x05, first).add(sap::long_param(second))));
}

ShortStr255 sap_q06_text() { return text_of(0x06); }

// The return code is fixed, so it says nothing about whether an answer came; sap_q22_text and
// sap_q23_text do report that.
std::int32_t sap_q08_text(ShortStr255& text) {
  text = text_of(0x08);
  return kSapDone;
}

std::int32_t sap_q09_text(ShortStr255& text) {
  text = text_of(0x09);
  return kSapDone;
}

std::int32_t sap_q10_value(std::int32_t& value) { return answered_value(0x10, value); }
std::int32_t sap_q11_value(std::int32_t& value) { return answered_value(0x11, value); }
// The encoding belongs to the command: this one uses text_param, while sap_q29_set_text needs
// terminated_text_param.
std::int32_t sap_q15_set_text(std::string_view text) { return set_text(0x15, sap::text_param(text)); }
ShortStr255 sap_q16_text() { return text_of(0x16); }

// On and off share one command, and its parameter byte, 1 or 0, makes the difference.
std::int32_t sap_q17_switch_on() {
  send_query(with_byte(0x17, 1));
  return kSapDone;
}

std::int32_t sap_q17_switch_off() {
  send_query(with_byte(0x17, 0));
  return kSapDone;
}

std::int32_t sap_q19_set_text(std::string_view text) { return set_text(0x19, sap::text_param(text)); }

std::int32_t sap_q1a_text(ShortStr255& text) {
  text = text_of(0x1A);
  return kSapDone;
}

// Command numbers here are separate from those of packet type 2, where 0x1B is the echo of the
// link test.
std::int32_t sap_q1b_set_flag(bool flag) {
  send_query(std::move(CommandStream(0x1B).add(sap::bool_param(flag))));
  return kSapDone;
}

// What the programmer reports arrives in status; the return code is the same in every case.
std::int32_t sap_q1c_status(std::uint8_t& status) {
  send_query(CommandStream(0x1C));
  status = reply_first_byte();
  return kSapDone;
}

// A failed query gives an empty text instead of whatever the reply string would yield.
ShortStr255 sap_q21_text() { return send_query(CommandStream(0x21)) ? get_reply_string() : ShortStr255(); }
std::int32_t sap_q22_text(ShortStr255& text) { return answered_text(0x22, text); }
std::int32_t sap_q23_text(ShortStr255& text) { return answered_text(0x23, text); }
std::int32_t sap_q25_trigger() { return trigger(0x25); }
std::int32_t sap_q26_trigger() { return trigger(0x26); }

// The full length is sent to the programmer, but only its low 16 bits limit the copy, so 0x10000
// copies nothing. Buffer bytes past the copied part keep their contents, and the caller isn't told
// how many were filled.
void sap_q28_read(std::uint32_t address, std::uint32_t length, std::span<std::uint8_t> buffer) {
  send_query(std::move(with_long(0x28, address).add(sap::long_param(length))));
  // The length counts as 16-bit, and never reaches past what came or the caller's room.
  const std::size_t wanted = length & 0xFFFF;
  const std::size_t came = static_cast<std::size_t>(std::max(sap::reply_length(), 0));
  const std::size_t count = std::min({wanted, came, buffer.size()});
  for (std::size_t i = 0; i < count; ++i) buffer[i] = sap::reply_byte(i);
}

std::int32_t sap_q29_set_text(std::string_view text) {
  return set_text(0x29, sap::terminated_text_param(text));
}

// The timeout is raised for this one command and then set back to the value found on entry, not to
// a default, so a caller's own setting survives.
std::uint8_t sap_q2a_long_status() {
  const std::uint32_t previous = sap::get_sap_timeout();
  sap::set_sap_timeout(kSapLongCommandTimeoutMs);
  send_query(CommandStream(0x2A));
  sap::set_sap_timeout(previous);
  return reply_first_byte();
}

// Bytes to KiB, with the remainder dropped: 0x80000 gives 512 and 1023 gives 0.
std::uint32_t sap_q2c_size_kib() {
  send_query(CommandStream(0x2C));
  return reply_long() >> 10;
}

std::uint32_t sap_q2d_last_kib() {
  send_query(CommandStream(0x2D));
  // The reply is taken as the last address, so adding 1 makes it a size: 0x7FFFF gives 512. The
  // sum is made in 64 bits because 0xFFFFFFFF would wrap to 0 in 32; it gives 4194304.
  return static_cast<std::uint32_t>((std::uint64_t{reply_long()} + 1) >> 10);
}

std::uint8_t sap_q31_byte(std::uint8_t value) {
  send_query(with_byte(0x31, value));
  return reply_first_byte();
}

// Unlike the setters built on set_long, these three pass the outcome of the query on to the
// caller.
bool sap_q35_set(std::uint32_t value) { return send_query(with_long(0x35, value)); }
bool sap_q38_set(std::uint32_t value) { return send_query(with_long(0x38, value)); }
bool sap_q39_set(std::uint32_t value) { return send_query(with_long(0x39, value)); }

// Writes two uppercase digits per reply byte with no separators: 0x0A, 0xFF give 0AFF. An empty
// reply gives an empty text.
std::string sap_q37_words_hex() {
  // The character '7' is code 0x37, the same kind of command byte as the numbers used elsewhere.
  send_query(CommandStream('7'));
  std::string text;
  // A negative length is raised to 0 first, as it would turn into a huge count when made unsigned.
  const std::size_t count = static_cast<std::size_t>(std::max(sap::reply_length(), 0));
  for (std::size_t i = 0; i < count; ++i) {
    // Two digits and the terminating zero.
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02X", sap::reply_byte(i));
    text += digits;
  }
  return text;
}

}  // namespace kv::prog

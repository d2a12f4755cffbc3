/*
 * Answers GDB/MI commands that arrive as a stream of bytes. The connection gathers bytes until a
 * newline, and each finished line is split into words, the first of which is cut at its first dash
 * into a client token and an operation. The operation takes its parameters from the front of the
 * word queue, so the order of the take_parameter calls fixes what each word means. Bad input is
 * thrown as MiError from any depth, and process_mi_command turns it into an ^error record that
 * carries the same token.
 */
#include "kv/gdbserver/mi_command.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <stdexcept>

#include "kv/gdbserver/rsp_hex.h"
#include "kv/gdbserver/session_library.h"
#include "kv/kstring.h"

namespace kv::gdbserver {
namespace {

// Both the size of the read buffer and the upper limit of a requested count, so the two cannot
// drift apart.
constexpr std::uint32_t kMaxReadCount = 1024;
constexpr std::uint64_t kAddressLimit = 0xFFFFFFFFull;
constexpr std::size_t kMaxLineLength = 4096;

struct MiError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

using Parameters = std::deque<std::string>;

// The cast matters where char is signed: bytes from 0x80 up would be negative there and would
// count as separators, splitting non-ASCII text.
bool is_separator(char c) { return static_cast<unsigned char>(c) <= ' '; }

// Blanks and control characters separate words; double quotes group one.
Parameters split_words(std::string_view line) {
  Parameters words;
  std::string word;
  bool in_word = false;
  bool quoted = false;
  for (char c : line) {
    if (c == '"') {
      quoted = !quoted;
      // A quote alone starts a word, so "" yields an empty parameter. Quotes may also open inside
      // a word: a"b c"d becomes the single word ab cd.
      in_word = true;
    } else if (!quoted && is_separator(c)) {
      if (in_word) words.push_back(std::move(word));
      // A moved-from string has an unspecified value, so it is emptied before the next word is
      // collected.
      word.clear();
      in_word = false;
    } else {
      word += c;
      in_word = true;
    }
  }
  // Ends the last word, which has no separator behind it. A quote left open simply runs to the end
  // of the line.
  if (in_word) words.push_back(std::move(word));
  return words;
}

std::string take_parameter(Parameters& parameters) {
  if (parameters.empty()) throw MiError("Not enough parameters");
  std::string word = std::move(parameters.front());
  parameters.pop_front();
  return word;
}

// Decimal, or hex after "$" or "0x"; at most 32 bits.
std::uint32_t mi_number(const std::string& word) {
  std::string_view digits = word;
  int base = 10;
  if (digits.starts_with("$")) {
    digits.remove_prefix(1);
    base = 16;
  } else if (digits.starts_with("0x") || digits.starts_with("0X")) {
    digits.remove_prefix(2);
    base = 16;
  }
  std::uint64_t value = 0;
  // A bare "$" or "0x" has no digits left and is rejected.
  bool valid = !digits.empty();
  for (char c : digits) {
    const int digit = base == 16 ? hex_digit_value(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
    if (digit < 0) valid = false;
    if (!valid) break;
    value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
    // Checking after each digit keeps value within 32 bits before the next multiplication, so the
    // 64-bit sum cannot wrap however long the word is. "0x100000000" fails at its ninth digit.
    if (value > kAddressLimit) valid = false;
  }
  if (!valid) throw MiError("'" + word + "' is not a valid integer value");
  return static_cast<std::uint32_t>(value);
}

std::string address_text(std::uint32_t value) {
  // Two characters for 0x, eight digits and the terminating zero make 11.
  char text[11];
  std::snprintf(text, sizeof text, "0x%08x", value);
  return text;
}

// Takes an optional "-o offset", then address and count. For "-o 16 0x20000000 4" the read starts
// at 0x20000010, and the answer gives begin 0x20000000, offset 0x00000010 and end 0x20000014.
std::string read_memory_bytes(Parameters& parameters) {
  std::uint32_t offset = 0;
  if (!parameters.empty() && parameters.front() == "-o") {
    parameters.pop_front();
    offset = mi_number(take_parameter(parameters));
  }
  const std::uint32_t address = mi_number(take_parameter(parameters));
  const std::uint32_t count = mi_number(take_parameter(parameters));
  // Must come before the read, because the buffer has a fixed size and count is passed on as its
  // length.
  if (count > kMaxReadCount) throw MiError("gdb-mi read buffer overflow. count must be less than 1k.");
  // Added in 64 bits so that an overflow shows: 0xFFFFFFF0 plus 16 gives 0x100000000 and is
  // refused. After this check the 32-bit address + offset below cannot wrap.
  const std::uint64_t end = std::uint64_t{address} + offset + count;
  if (end > kAddressLimit) throw MiError("32-bit address overflow");
  std::array<u8, kMaxReadCount> buffer{};
  u32 read = 0;
  if (session_api().read_bytes(address + offset, buffer.data(), count, &read) != 0)
    throw MiError("Error reading memory");
  // The smaller of the two lengths keeps the view inside the buffer whatever the library reports;
  // a short read gives shorter contents.
  const std::string contents =
      lower_hex_of_bytes({reinterpret_cast<const char*>(buffer.data()), std::min(read, count)});
  return ",memory=[{begin=\"" + address_text(address) + "\",offset=\"" + address_text(offset) + "\",end=\"" +
         address_text(static_cast<std::uint32_t>(end)) + "\",contents=\"" + contents + "\"}]";
}

std::string run_operation(std::string_view operation, Parameters& parameters) {
  const std::string name = upper_case(operation);
  if (name == "-DATA-READ-MEMORY-BYTES") return read_memory_bytes(parameters);
  if (name == "-DATA-LIST-REGISTER-VALUES" || name == "-VAR-ASSIGN")
    throw MiError("Command is not supported.");
  throw MiError("Invalid operation specified: " + std::string(operation));
}

}  // namespace

std::string process_mi_command(std::string_view line) {
  Parameters parameters = split_words(line);
  // Declared outside the try block so that the error record can repeat it. It stays empty when the
  // first word has no dash.
  std::string token;
  try {
    const std::string first = take_parameter(parameters);
    const std::size_t dash = first.find('-');
    if (dash == std::string::npos) throw MiError("Invalid operation specified: " + first);
    token = first.substr(0, dash);
    // For "12-data-read-memory-bytes" the token is "12" and the dash stays with the operation. If
    // the operation throws, the "^done" already put together is dropped with the expression.
    return token + "^done" + run_operation(std::string_view(first).substr(dash), parameters) + "\n(gdb)\n";
  } catch (const MiError& error) {
    return token + "^error,msg=\"" + error.what() + "\"\n(gdb)\n";
  }
}

std::string MiConnection::receive(std::string_view bytes) {
  pending_ += bytes;
  std::string answers;
  std::size_t start = 0;
  for (std::size_t end; (end = pending_.find('\n', start)) != std::string::npos; start = end + 1) {
    // The view points into pending_, so nothing may be erased from the buffer until the loop is
    // over.
    std::string_view line = std::string_view(pending_).substr(start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (!line.empty()) answers += process_mi_command(line);
  }
  // start is now just past the last newline, or 0 when there was none, so only the unfinished line
  // is kept.
  pending_.erase(0, start);
  // A client that never ends its line must not grow the buffer without bound.
  if (pending_.size() > kMaxLineLength) {
    pending_.clear();
    // Appended, so answers to complete lines from the same bytes still go out first.
    answers += "^error,msg=\"Command line too long\"\n(gdb)\n";
  }
  return answers;
}

}  // namespace kv::gdbserver

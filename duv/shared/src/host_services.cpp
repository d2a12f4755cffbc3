// The host callback layer: settings, folder, host link, output lines; the
// key-pending flag, the ms delay and file tests.
#include "kv/host_services.h"

#include <sys/stat.h>

#include <array>
#include <cstring>
#include <string>

#include "kv/kstring.h"
#include "kv/time_base.h"
#include "kv/trace_log.h"
#include "kv/unit_state.h"

namespace kv {
namespace {

constexpr std::size_t kSettingBufferSize = 256;
// Class character, text, line feed: what may precede the NUL of an output line.
constexpr std::size_t kOutputLineLimit = 255;

struct HostState {
  HostCallbacks callbacks;
  // True after output without a line end, until a line is ended; host_status_blank_line depends on
  // it.
  bool partial_line_pending = false;
  bool key_pending = false;
  std::uint8_t key_code = 0;
};

HostState& state() {
  static UnitState<HostState> s;
  return *s;
}

// Leading and trailing blanks and control characters removed, cut to 255.
ShortStr255 trimmed(std::string_view text) { return ShortStr255(trim_string(text)); }

// Asked anew for each output, so the host can switch it at any time; without the callback nothing
// is suppressed.
bool output_suppressed() {
  const auto& muted = state().callbacks.output_suppressed;
  return muted && muted();
}

void send_output_line(char class_character, std::string_view text, bool line_end) {
  std::string line(1, class_character);
  // The class character and the line feed count towards the limit: 253 characters of text fit with
  // a line end, 254 without. Cutting the text first keeps the line feed from being lost.
  std::size_t room = kOutputLineLimit - 1 - (line_end ? 1 : 0);
  line.append(text.substr(0, room));
  // Starts at 1 so that the class character is never replaced.
  std::size_t control = line.find('\x01', 1);
  if (control != std::string::npos) line[control] = ' ';
  if (line_end) line += '\n';
  LOG_OUTPUT(line.c_str());
}

void host_output(char class_character, std::string_view text, bool line_end) {
  // Suppressed text leaves the partial-line state alone, since the host's line has not changed.
  if (output_suppressed()) return;
  send_output_line(class_character, text, line_end);
  state().partial_line_pending = !line_end;
}

}  // namespace

void install_host_callbacks(HostCallbacks callbacks) { state().callbacks = std::move(callbacks); }

const HostCallbacks& host_callbacks() { return state().callbacks; }

ShortStr255 host_get_folder() {
  const auto& get_folder = state().callbacks.get_folder;
  if (!get_folder) return {};
  const char* folder = get_folder();
  return ShortStr255(folder);
}

// The file name is ignored; the host decides where settings are kept. Without a callback, or when
// the answer is empty, the default comes back untrimmed.
ShortStr255 host_read_setting(std::string_view, std::string_view section, std::string_view key,
                              std::string_view default_value) {
  const auto& read = state().callbacks.read_setting;
  if (!read) return ShortStr255(default_value);
  ShortStr255 s = trimmed(section);
  ShortStr255 k = trimmed(key);
  ShortStr255 d = trimmed(default_value);
  std::array<char, kSettingBufferSize> buffer{};
  // The buffer serves both ways: it goes in holding the default, so a host that does not touch it
  // thereby answers with the default. At most 255 characters and the NUL fit exactly.
  std::memcpy(buffer.data(), d.c_str(), d.size() + 1);
  read(s.c_str(), k.c_str(), kHostSettingLimit, buffer.data());
  // Ends the text even if the host filled the buffer without a NUL.
  buffer.back() = '\0';
  std::string_view answer(buffer.data(), ::strnlen(buffer.data(), buffer.size()));
  answer = answer.substr(0, static_cast<std::size_t>(kHostSettingLimit));
  return answer.empty() ? ShortStr255(default_value) : ShortStr255(answer);
}

std::int32_t host_read_setting_integer(std::string_view file, std::string_view section, std::string_view key,
                                       std::int32_t default_value) {
  ShortStr255 answer = host_read_setting(file, section, key, long_to_str(default_value));
  std::int32_t value = 0;
  // An answer that is not a number counts as no answer.
  return str_to_longint(answer, value) ? value : default_value;
}

bool host_read_setting_boolean(std::string_view file, std::string_view section, std::string_view key,
                               bool default_value) {
  ShortStr255 answer = host_read_setting(file, section, key, default_value ? "1" : "0");
  std::int32_t value = 0;
  // Any number other than 0 means true, so "2" is true; text that is not a number gives the
  // default.
  return str_to_longint(answer, value) ? value != 0 : default_value;
}

void host_write_setting(std::string_view, std::string_view section, std::string_view key,
                        std::string_view value) {
  const auto& write = state().callbacks.write_setting;
  if (!write) return;
  // The trimmed copies live until the call returns, so the host must not keep the pointers.
  write(trimmed(section).c_str(), trimmed(key).c_str(), trimmed(value).c_str());
}

void host_write_setting_integer(std::string_view file, std::string_view section, std::string_view key,
                                std::int32_t value) {
  host_write_setting(file, section, key, long_to_str(value));
}

void host_write_setting_boolean(std::string_view file, std::string_view section, std::string_view key,
                                bool value) {
  host_write_setting(file, section, key, value ? "1" : "0");
}

bool LOG_OUTPUT(const char* text) {
  // Logged before the callback is looked up, so the trace shows lines even when no host receives
  // them.
  if (debug_log_active()) debug_log("LOG_OUTPUT(" + std::string(text) + ") - send to FR layer");
  const auto& output = state().callbacks.log_output;
  return output ? output(text) : false;
}

void host_status_write(std::string_view text) { host_output('U', text, false); }
void host_status_writeln(std::string_view text) { host_output('U', text, true); }
void host_error_write(std::string_view text) { host_output('E', text, false); }
void host_error_writeln(std::string_view text) { host_output('E', text, true); }

void host_status_blank_line() {
  // After a partial line the line feed would only end that line instead of leaving a blank one, so
  // nothing is sent.
  if (output_suppressed() || state().partial_line_pending) return;
  host_status_writeln("");
}

bool host_partial_line_pending() { return state().partial_line_pending; }

bool host_javalink_connected() {
  const auto& connected = state().callbacks.javalink_connected;
  return connected ? connected() : false;
}

// Without a callback `reply` stays as it was, so the caller has to preset it if it reads it
// regardless.
void host_javalink_exchange(std::uint8_t* reply, const std::uint8_t* request) {
  const auto& exchange = state().callbacks.javalink_exchange;
  if (!exchange) return;
  std::array<std::uint8_t, kJavaLinkBufferSize> copy;
  // The host gets a copy and cannot alter the caller's request. The full kJavaLinkBufferSize bytes
  // are read, however short the message is.
  std::memcpy(copy.data(), request, copy.size());
  exchange(reply, copy.data());
}

void host_javalink_shutdown() {
  const auto& shutdown = state().callbacks.javalink_shutdown;
  if (shutdown) shutdown();
}

void set_key_pending(std::uint8_t key_code) {
  state().key_pending = true;
  state().key_code = key_code;
}

// The host's interrupt counts as a command line arriving while one runs.
bool key_pressed() {
  HostState& s = state();
  const auto& abort_requested = s.callbacks.abort_requested;
  // The host is asked only while no key waits, so a waiting code is not overwritten with 0. An
  // interrupt seen once stays pending until read_extended_key takes it.
  if (!s.key_pending && abort_requested && abort_requested()) set_key_pending(0);
  return s.key_pending;
}

// Takes the waiting key, so a second call finds none. Without a key the result is 32; otherwise it
// is the code plus 256, so an interrupt (code 0) gives 256 and cannot be confused with that.
std::uint16_t read_extended_key() {
  HostState& s = state();
  if (!s.key_pending) return 32;
  s.key_pending = false;
  return static_cast<std::uint16_t>(s.key_code + 256);
}

void delay_ms(std::uint32_t n) {
  if (n == 0) return;
  // Multiplied in 64 bits, as the product can exceed 32. 2147483 ms is the longest delay that
  // still fits the 32-bit routine; 2147484 ms gives 2147484000 and takes the busy wait.
  std::int64_t microseconds = std::int64_t{n} * 1000;
  if (microseconds <= INT32_MAX) {
    delay_in_microseconds_no_async(static_cast<std::int32_t>(microseconds));
    return;
  }
  busy_wait_microseconds(microseconds);
  if (debug_log_active()) debug_log("delay_in_microseconds_no_async(" + std::to_string(microseconds) + ").");
}

// Names with wildcards are refused before the disk is asked. Links are followed, and whatever
// exists and is not a folder counts as a file, devices included.
bool valid_file_exists(std::string_view path) {
  if (path.empty() || path.find_first_of("*?") != std::string_view::npos) return false;
  struct stat info {};
  return ::stat(std::string(path).c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

}  // namespace kv

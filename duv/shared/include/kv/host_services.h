// What the shared units use of the debug engine: the host callbacks, status
// output, the key-pending flag, a millisecond delay and file tests (the
// current core is in kv/current_core.h).
//
// HostCallbacks mirrors the host's callback record slot by slot (same
// argument lists), so the debugger API fills it straight from the C record;
// tests fill it with lambdas (kv/testing/fake_host.h). An empty member means
// the host offers no such service.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "kv/short_str.h"

namespace kv {

inline constexpr std::size_t kJavaLinkBufferSize = 8192;
inline constexpr std::int32_t kHostSettingLimit = 249;

struct HostCallbacks {
  // Host output line: class character, text, optional line feed, NUL.
  std::function<bool(const char* text)> log_output;
  std::function<void(const char* section, const char* key, const char* value)> write_setting;
  // The buffer (256 bytes) holds the default on entry; the host leaves the
  // value there, NUL-terminated, at most max_length characters.
  std::function<void(const char* section, const char* key, std::int32_t max_length, char* buffer)>
      read_setting;
  std::function<const char*()> get_folder;
  std::function<bool()> javalink_connected;
  std::function<void()> javalink_shutdown;
  std::function<void(std::uint8_t* reply, std::uint8_t* request)> javalink_exchange;
  // Asked while no key is pending: TRUE raises the abort request.
  std::function<bool()> abort_requested;
  // The interface-state record shared with the host.
  std::function<bool()> output_suppressed;  // its mute byte
  std::function<void()> set_exception_flag;
};

// Replaces all callbacks; HostCallbacks{} removes the host.
void install_host_callbacks(HostCallbacks callbacks);
const HostCallbacks& host_callbacks();

// Folder text of the host, cut to 255; empty without the callback.
ShortStr255 host_get_folder();
// Section, key and default are trimmed of codes 0..32 and passed with the
// limit 249; an empty answer or no callback gives the (untrimmed) default.
// The file name is not passed to the host. Exceptions of the callback pass.
ShortStr255 host_read_setting(std::string_view file, std::string_view section, std::string_view key,
                              std::string_view default_value);
std::int32_t host_read_setting_integer(std::string_view file, std::string_view section, std::string_view key,
                                       std::int32_t default_value);
bool host_read_setting_boolean(std::string_view file, std::string_view section, std::string_view key,
                               bool default_value);
void host_write_setting(std::string_view file, std::string_view section, std::string_view key,
                        std::string_view value);
void host_write_setting_integer(std::string_view file, std::string_view section, std::string_view key,
                                std::int32_t value);
void host_write_setting_boolean(std::string_view file, std::string_view section, std::string_view key,
                                bool value);

// Hands one line to the log-output callback (tracing it first when the log is active).
bool LOG_OUTPUT(const char* text);
// Host output lines: 'U' (information) or 'E' (error) + text (+ line feed),
// the first character of code 1 turned into a blank, at most 255 characters
// before the NUL. Nothing while the interface-state record mutes output.
void host_status_write(std::string_view text);
void host_status_writeln(std::string_view text);
void host_error_write(std::string_view text);
void host_error_writeln(std::string_view text);
// An empty information line, unless a partial line is pending.
void host_status_blank_line();
bool host_partial_line_pending();

bool host_javalink_connected();
// Copies the 8192-byte request and calls the exchange callback.
void host_javalink_exchange(std::uint8_t* reply, const std::uint8_t* request);
void host_javalink_shutdown();

// The user's command log file, owned by the debug engine; status output also
// goes there while the status object's logfile_open is set.
class StatusLogFile {
 public:
  virtual ~StatusLogFile() = default;
  // False on an input/output error.
  virtual bool write(std::string_view text, bool line_end) = 0;
  virtual void close() noexcept = 0;
};
void set_status_log_file(StatusLogFile* file);

// Status output: one line / a text without line end. Characters of codes 1 to
// 3 are dropped for the log file; outside 32..126 they become blanks for the host.
void write_status_line(std::string_view text);
void write_status_text(std::string_view text);
void status_blank_line();
void set_status_output_suppressed(bool on);
bool status_output_suppressed();

// The key-pending flag: raised when a command arrives while another one runs,
// or by the host's abort poll, which key_pressed asks while no key is pending.
void set_key_pending(std::uint8_t key_code);
bool key_pressed();
// The pending key code + 256, or 32 when none; clears the flag.
std::uint16_t read_extended_key();

// Waits n ms through the busy-wait delay; 0 returns at once.
void delay_ms(std::uint32_t n);

// An existing file that is not a folder, and no "*" or "?" in the path.
bool valid_file_exists(std::string_view path);

}  // namespace kv

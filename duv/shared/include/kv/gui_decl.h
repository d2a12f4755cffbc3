// Process-wide state that the shared units, the debug engine and its command
// language share inside one library copy: the status object, run-pending
// marks, stop flags, the working folder with its path check, the source-path
// list, the address-digit count; program termination; file lookups.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kv/command_exception.h"
#include "kv/short_str.h"

namespace kv {

class Tgui_status {
 public:
  bool logfile_open() const noexcept { return logfile_open_; }
  bool macro_recording() const noexcept { return macro_recording_; }
  bool macro_running() const noexcept { return macro_running_; }
  void set_logfile_open(bool value) noexcept;
  void set_macro_recording(bool value) noexcept;
  void set_macro_running(bool value) noexcept;

 private:
  bool logfile_open_ = false;
  bool macro_recording_ = false;
  bool macro_running_ = false;
};

Tgui_status& gui_status();

// Run-pending byte per core (nonzero: a run was given, its stop not yet reported).
std::uint8_t get_core_pending_flag();  // of arm_current_core()
void set_core_pending_flag(std::uint32_t core, std::uint8_t value);

bool terminate_flag();
void set_terminate_flag(bool value);
bool command_stop_flag();
void set_command_stop_flag(bool value);
bool command_stop_flag_2();
void set_command_stop_flag_2(bool value);
bool macro_stop_flag();
void set_macro_stop_flag(bool value);

// Start folder of file lookups: the support folder without its trailing "/".
ShortStr255 working_folder();
void set_working_folder(std::string_view folder);
bool path_check_enabled();
void set_path_check_enabled(bool on);

// Sorted, case-insensitive, duplicates ignored; ";" separates folders in text form.
void add_source_path(std::string_view folder);
void add_source_paths(std::string_view delimited);
void clear_source_paths();
std::vector<std::string> source_paths();
std::string source_paths_text();

inline constexpr const char* kSettingsFileName = "NORLsetup.dsk";

// Hex digits used to print target addresses: 4..8 by the highest address.
int address_digits_for(std::uint32_t highest_address);
int address_digit_count();
std::uint32_t highest_target_address();
void set_highest_target_address(std::uint32_t address);  // updates the digit count

// True when the path check is off, the folder part is empty or exists.
// With report_errors, a failure writes a status line.
bool check_path(std::string_view path, bool report_errors);
// A name with a folder part: whether it exists. A bare name is looked for in
// the working folder, then the support folder; a hit turns `name` into that path.
bool find_program_file(ShortStr255& name);
// The same search for a name of any length.
bool find_program_file(std::string& name);
// The first source-path folder that holds the file-name part of `name`; empty when none.
void find_in_source_paths(ShortStr255& result, std::string_view name);

// Sets the stop flags and the host's exception flag, then raises
// CommandException("Exiting Application...").
[[noreturn]] void terminate_program();

// Unit start: path check on (off when the support folder is missing), working
// folder, highest address 0xFFFFFFFF and its digit count.
void init_global_state();

}  // namespace kv

// The settings the libraries ask their host for: answered from the server's
// own settings, then from "-KEY=value" arguments, then from the
// configuration file, else with the caller's default.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "kv/host_records.h"

namespace kv::gdbserver {

// The file that requests reaching the configuration file read; none until one is selected.
void set_configuration_file(std::string path);
const std::optional<std::string>& configuration_file();
// The configuration file named `value`: in the program folder first, then as given.
std::optional<std::string> find_configuration_file(const std::string& program_folder,
                                                   const std::string& value);

std::string read_setting(std::string_view section, std::string_view key, std::string_view default_value);
// Only STARTUP PORT and PORT_NAME_STRING are taken; nothing goes to the file.
void write_setting(std::string_view section, std::string_view key, std::string_view value);

// The path the folder query answers: the running program's own unless the
// start-up records another.
void record_program_path(std::string path);

// The record handed to init_interface: log output, no slot 1, settings
// write, settings read, folder query and the abort poll; every other slot zero.
callback_struct_type* server_callback_record();

extern "C" {
// The answer, cut so that it and its NUL fit `max_length` bytes, replaces the default in `buffer`.
void read_setting_callback(const char* section, const char* key, std::int32_t max_length, char* buffer);
void write_setting_callback(const char* section, const char* key, const char* value);
// The line without the class character in front, as a level-0 message.
std::uint8_t log_output_callback(const char* line);
// The program's own path.
const char* folder_callback();
// The waiting client's interrupt, taken once.
std::uint8_t abort_requested_callback();
}

}  // namespace kv::gdbserver

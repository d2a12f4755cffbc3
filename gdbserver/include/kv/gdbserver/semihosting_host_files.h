// The files a target program opens on the host through semihosting. Handles
// 0, 1 and 2 are the console; host files get handles from 4 on, never reused
// while the table lives. The target is outside input: every name is resolved
// inside one folder, and a name that leads out of it fails.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kv::gdbserver {

inline constexpr std::int32_t kHostFileFailed = -1;

// SEMIHOSTING_FOLDER through the settings look-up, else the working folder.
std::filesystem::path semihosting_folder();
// The host path `name` names inside `folder`; none for a ".." step or a
// name, absolute or through a link, that leads outside. `follow_link`: the
// last part of the name is followed when it is a link (open); remove and
// rename act on the link itself.
std::optional<std::filesystem::path> confined_path(const std::filesystem::path& folder, std::string_view name,
                                                   bool follow_link);

// The empty table, unless one exists.
void create_file_table();
// The three console entries when the table is empty.
void init_file_table();
// Closes every host file and frees the table: only the console answers then.
void close_all_files();
bool is_console_handle(std::uint32_t handle);

// Semihosting open modes 0..11 ("r", "rb", "r+", ... "a+b"); r+, w+ and a+ are refused.
std::int32_t open_file(std::string_view name, std::uint8_t mode);
std::int32_t close_file(std::uint32_t handle);
// 0 with the count moved in `done`, or -1.
std::int32_t write_file(std::uint32_t handle, std::span<const std::uint8_t> bytes, std::uint32_t& done);
std::int32_t read_file(std::uint32_t handle, std::span<std::uint8_t> bytes, std::uint32_t& done);
std::int32_t seek_file(std::uint32_t handle, std::uint32_t position);
std::int32_t file_length(std::uint32_t handle);
std::int32_t remove_file(std::string_view name);
std::int32_t rename_file(std::string_view old_name, std::string_view new_name);

}  // namespace kv::gdbserver

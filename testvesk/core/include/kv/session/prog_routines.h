// The session's calls into the loaded programming library. Each is active
// when its entry is bound, the debug library is loaded and the fatal flag is
// clear; an inactive routine logs "ROUTINE NOT ACTIVE" and does nothing.
#pragma once

#include <cstdint>
#include <string_view>

namespace kv::session {

void prog_save_connection_information_to_ini();
void prog_load_connection_information_from_ini();
void prog_done_adding_bytes_to_storage();
// The session has no programming window, so these only log.
void prog_hide_main_window();
void prog_show_main_window();
void prog_clear_object_info();
void prog_clear_programming_error();
void prog_add_byte_to_data_storage(std::uint32_t address, std::uint8_t byte);
// The line's result; -1 when inactive.
std::int32_t prog_execute_command(std::string_view command);

}  // namespace kv::session

// The session's host menu: every operation goes to the host over the host
// link, the handles the host gives back are kept with the procedure that
// handles each entry, and the host's menu choices run that procedure.
#pragma once

#include <cstdint>
#include <string_view>

#include "kv/menu_commands.h"

namespace kv::sessionlib {

using MenuHandler = void (*)(std::uint32_t user_value, std::uint32_t handle);

// Room for this many handlers between two MenuRemoveAll; a further append is refused.
inline constexpr std::size_t kMenuHandlerCapacity = 256;

// The host's handle, 0 when the host link or the host failed.
std::uint32_t Config_Menu_Command(menu_command_type operation, std::uint32_t parent, std::string_view caption,
                                  std::uint32_t user_value, MenuHandler handler);
// The same as the libraries call it through offset 265 of the state record.
std::int32_t config_menu_callback(std::int32_t operation, std::int32_t parent, const void* caption,
                                  std::int32_t user_value, void* handler);
std::size_t menu_handler_count();

// Always true; runs the latest handler registered for the handle.
bool menu_selected(std::uint32_t handle);
// Refused (false) while another export of the library runs; guarded.
bool external_menu_selected(std::uint32_t handle);

void add_session_menus();
void remove_session_menus();
// The caption of the menu's first entry (the device and mode line).
void rename_first_menu_entry(std::string_view caption);
// Lets library loading rebuild, remove and rename the menu.
void install_session_menu_hooks();

}  // namespace kv::sessionlib

// The host menus belong to the session library above the core; library
// loading reaches them through these hooks. Unset hooks do nothing.
#pragma once

#include <string_view>

namespace kv::session {

struct SessionMenuHooks {
  void (*rebuild)() = nullptr;
  void (*remove_all)() = nullptr;
  void (*rename_first_entry)(std::string_view caption) = nullptr;
};

void set_session_menu_hooks(const SessionMenuHooks& hooks);

void rebuild_session_menus();
void remove_session_menus();
void rename_first_menu_entry(std::string_view caption);

}  // namespace kv::session

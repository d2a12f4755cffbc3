#include "kv/session/session_menu_hooks.h"

namespace kv::session {
namespace {

// Set once by the session library's start-up; not part of the resettable state.
SessionMenuHooks installed_hooks;

}  // namespace

void set_session_menu_hooks(const SessionMenuHooks& hooks) { installed_hooks = hooks; }

void rebuild_session_menus() {
  if (installed_hooks.rebuild != nullptr) installed_hooks.rebuild();
}

void remove_session_menus() {
  if (installed_hooks.remove_all != nullptr) installed_hooks.remove_all();
}

void rename_first_menu_entry(std::string_view caption) {
  if (installed_hooks.rename_first_entry != nullptr) installed_hooks.rename_first_entry(caption);
}

}  // namespace kv::session

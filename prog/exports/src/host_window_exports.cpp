// The status window, the connection settings and the host menus.
#include "kv/prog/programming_session.h"
#include "kv/prog/status_window.h"
#include "prog_guard.h"

using kv::prog::guarded_procedure;

KV_EXPORT void prog_show_main_window() {
  guarded_procedure("prog_show_main_window", [] { kv::prog::show_status_window(); });
}

KV_EXPORT void prog_hide_main_window() {
  guarded_procedure("prog_hide_main_window", [] { kv::prog::hide_status_window(); });
}

KV_EXPORT void prog_load_connection_information_from_ini() {
  guarded_procedure("prog_load_connection_information_from_ini", kv::prog::load_connection_information);
}

KV_EXPORT void prog_save_connection_information_to_ini() {
  guarded_procedure("prog_save_connection_information_to_ini", kv::prog::save_connection_information);
}

// Nothing to add, so no guard either.
KV_EXPORT void prog_add_low_level_menus() {}

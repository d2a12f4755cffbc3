// The connection exports: the probe released and taken back, the recovery dialog.
#include "export_table.h"
#include "kv/engine/debugger_api.h"
#include "kv/engine/target_connection.h"

using kv::engine::guarded_procedure;

KV_EXPORT void save_connection_information_to_ini() {
  guarded_procedure("save_connection_information_to_ini", kv::engine::save_connection_information);
}

KV_EXPORT void load_connection_information_from_ini() {
  guarded_procedure("load_connection_information_from_ini", kv::engine::load_connection_information);
}

KV_EXPORT void show_communication_dialog() {
  guarded_procedure("show_communication_dialog", kv::engine::recover_communication);
}

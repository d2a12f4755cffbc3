// The command language's part of init_interface and the connection: device
// descriptions, reset scripts and the refresh after a stop as the engine's
// ConnectionServices, and the reset scripts and abort request as the back
// end's dispatch hooks.
#pragma once

#include "kv/engine/connection_services.h"

namespace kv::command {

kv::engine::ConnectionServices& target_services();
// Installs both; the library's load routine calls it.
void install_target_services();

}  // namespace kv::command

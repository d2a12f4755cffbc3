// The command language's part of init_interface and the connection: device
// descriptions, reset scripts and the refresh after a stop as the engine's
// ConnectionServices, and the reset scripts and abort request as the back
// end's dispatch hooks.
#pragma once

#include <string>

#include "kv/engine/connection_services.h"

namespace kv::command {

kv::engine::ConnectionServices& target_services();
// The device-description parser with the device's reset script taken over.
void load_device_description_file(const std::string& path);
// Installs both, and the target side of the probe layer's special features;
// the library's load routine calls it.
void install_target_services();

}  // namespace kv::command

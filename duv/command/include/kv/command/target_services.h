// The command language's part of init_interface, the connection and the
// loads: device descriptions, reset scripts, the refresh after a stop and the
// loaders' ask-for-file flag as the engine's ConnectionServices, the symbol
// tables as the load commands' LoadServices, the reset scripts and abort
// request as the back end's dispatch hooks, and the target side of the probe
// layer's special features.
#pragma once

#include <string>

#include "kv/engine/connection_services.h"

namespace kv::command {

kv::engine::ConnectionServices& target_services();
// The device-description parser with the device's reset script taken over.
void load_device_description_file(const std::string& path);
// Installs the services, the dispatch hooks and the target side of the probe
// layer's special features; the library's load routine calls it.
void install_target_services();

}  // namespace kv::command

// The session library's build of the object-file load: object data only,
// into the object-data list of the debug-information core, through the load
// front end's format modules. No symbols, lines or types are read here.
#pragma once

#include <cstdint>
#include <string_view>

namespace kv::sessionlib {

// Mode 0 or 2 loads the file's object records; mode 1 (debug information)
// only checks that a format module takes the file and stores nothing.
bool load_file_data(std::string_view file_name, std::uint8_t mode);

}  // namespace kv::sessionlib

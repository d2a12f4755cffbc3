// The symbol listings behind MAP and SHOWMAP, and the map-file side that this
// system leaves inactive (LOADMAP, INFO's question about map symbols).
#pragma once

#include <string_view>

namespace kv::command {

// One status line per symbol record of the current core, in name order (the
// records of one name in their scope order), at most 10000 names. Nothing
// without a symbol tree.
void list_debug_symbols();
// The same walk without output: the symbol tree is turned into its list and
// built again.
void walk_debug_symbols();

// Map files are not read in this version: says so and loads nothing.
void load_map_file(std::string_view file_name);
// Whether a map file's symbols are loaded; never, since nothing loads them.
bool map_symbols_present();

}  // namespace kv::command

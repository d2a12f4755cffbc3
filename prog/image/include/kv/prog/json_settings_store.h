// The JSON settings file shared with other tools: a top-level object whose
// member "kvsettings" holds sections of named values, names in lower case.
// Another process may hold the file (an advisory lock); opening and saving
// then retry, 26 times 10 ms apart.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace kv::prog {

using JsonStore = nlohmann::json;

enum class StoreOpening : std::uint8_t {
  loaded,    // the file's object (given "kvsettings" when it had none)
  missing,   // no file: a new store may take its place
  unusable,  // busy, unreadable, not JSON or not an object: leave it alone
};

struct OpenedStore {
  StoreOpening outcome = StoreOpening::missing;
  JsonStore store;
  std::string why;  // what made it unusable
};

OpenedStore open_store_with_retries(const std::string& path);
// False when the file could not be written (the reason in `why`).
bool save_store_with_retries(const JsonStore& store, const std::string& path, std::string& why);

JsonStore new_store();
void set_store_string(JsonStore& store, std::string_view section, std::string_view name,
                      std::string_view text);
void set_store_integer(JsonStore& store, std::string_view section, std::string_view name, std::int32_t value);

}  // namespace kv::prog

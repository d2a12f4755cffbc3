#include "kv/command/map_listing.h"

#include "kv/dbinfo/per_core.h"
#include "kv/dbinfo/record_trees.h"
#include "kv/dbinfo/symbol_listing.h"
#include "kv/host_services.h"

namespace kv::command {
namespace {

constexpr std::size_t kMaxListedNames = 10000;

// The tree goes back to its name-ordered list for the walk and is built again
// after it, as the look-ups need it.
template <typename Visit>
void walk_symbols(Visit visit) {
  if (dbinfo::get_symbol_root() == nullptr) return;
  dbinfo::symbol_tree_to_list();
  std::size_t names = 0;
  for (const dbinfo::debug_symbol_record* main = dbinfo::get_symbol_list_head();
       main != nullptr && names < kMaxListedNames; main = main->higher, ++names)
    for (const dbinfo::debug_symbol_record* record = main; record != nullptr; record = record->same_name_next)
      visit(*record);
  dbinfo::build_symbol_tree();
}

}  // namespace

void list_debug_symbols() {
  walk_symbols([](const dbinfo::debug_symbol_record& record) {
    write_status_line(dbinfo::format_symbol_line(&record).view());
  });
}

void walk_debug_symbols() {
  walk_symbols([](const dbinfo::debug_symbol_record&) {});
}

void load_map_file(std::string_view) { write_status_line("Loadmap is not active in this version."); }

bool map_symbols_present() { return false; }

}  // namespace kv::command

/*
 * Flattens the debug-info records into plain vectors that tests can compare and print. Symbols and
 * lines are read from their tree if it has a root, and otherwise from a list linked through
 * higher, so callers get the same kind of view from both forms. Symbols on one same-name chain are
 * listed one after another.
 */
#include "debug_records_view.h"

#include <ios>

#include "kv/dbinfo/per_core.h"
#include "kv/dbinfo/record_trees.h"

namespace kv::load::testing {
namespace {

// Compares record identity, not the address, so a symbol that merely shares its address with an
// indexed one does not count. The list is walked first; the lookup by address covers records not
// found on it.
bool indexed(const dbinfo::debug_symbol_record& symbol) {
  for (const dbinfo::debug_address_record* a = dbinfo::get_address_list_head(); a != nullptr; a = a->higher)
    if (a->symbol == &symbol) return true;
  const dbinfo::debug_address_record* found =
      dbinfo::find_address_record(static_cast<std::uint32_t>(symbol.address));
  return found != nullptr && found->symbol == &symbol;
}

SymbolView view_of(const dbinfo::debug_symbol_record& s) {
  // A missing usage record and a usage of 0 look the same in the view.
  const dbinfo::extra_info_record* usage = dbinfo::find_extra_info(dbinfo::kExtraInfoStackUsage, &s);
  return {s.name,
          s.major_attribute,
          s.type_number,
          s.scope_start,
          s.scope_end,
          s.address,
          usage != nullptr ? dbinfo::stack_usage_of(*usage) : 0u,
          indexed(s)};
}

void add_chain(const dbinfo::debug_symbol_record* s, std::vector<SymbolView>& out) {
  for (; s != nullptr; s = s->same_name_next) out.push_back(view_of(*s));
}

// Walks the lower side, the node's chain, then the higher side, so symbols come out in the tree's
// own order.
void add_tree(const dbinfo::debug_symbol_record* s, std::vector<SymbolView>& out) {
  if (s == nullptr) return;
  add_tree(s->lower, out);
  add_chain(s, out);
  add_tree(s->higher, out);
}

void add_lines(const dbinfo::debug_line_record* l, std::vector<LineView>& out) {
  if (l == nullptr) return;
  add_lines(l->lower, out);
  out.push_back({l->address, l->file_number, l->line_number});
  add_lines(l->higher, out);
}

}  // namespace

void PrintTo(const SymbolView& s, std::ostream* out) {
  *out << std::hex << "{" << s.name << " attr " << s.attribute << " type " << s.type << " scope "
       << s.scope_start << ".." << s.scope_end << " at " << s.address << " stack " << s.stack_usage
       << (s.in_address_index ? " indexed" : "") << "}";
}

void PrintTo(const LineView& l, std::ostream* out) {
  *out << std::hex << "{" << l.address << " file " << std::dec << l.file << " line " << l.line << "}";
}

std::vector<SymbolView> all_symbols() {
  std::vector<SymbolView> out;
  if (dbinfo::get_symbol_root() != nullptr) {
    add_tree(dbinfo::get_symbol_root(), out);
  } else {
    // Without a root, higher is the next link of the list rather than a subtree.
    for (const dbinfo::debug_symbol_record* s = dbinfo::get_symbol_list_head(); s != nullptr; s = s->higher)
      add_chain(s, out);
  }
  return out;
}

std::vector<LineView> all_lines() {
  std::vector<LineView> out;
  if (dbinfo::get_line_root() != nullptr) {
    add_lines(dbinfo::get_line_root(), out);
  } else {
    for (const dbinfo::debug_line_record* l = dbinfo::get_line_list_head(); l != nullptr; l = l->higher)
      out.push_back({l->address, l->file_number, l->line_number});
  }
  return out;
}

std::vector<std::string> all_files() {
  std::vector<std::string> out;
  // File records are numbered from 1, so the count itself is the last index.
  for (std::uint32_t i = 1; i <= dbinfo::get_debug_file_count(); ++i)
    out.push_back(dbinfo::get_source_file_record(i)->name);
  return out;
}

}  // namespace kv::load::testing

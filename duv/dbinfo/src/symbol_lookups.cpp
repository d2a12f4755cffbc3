// Symbols by name and scope, and a symbol's extra information.
#include "kv/dbinfo/internal/core_instance.h"
#include "kv/dbinfo/record_trees.h"

namespace kv::dbinfo {
namespace {

bool is_blank(char c) { return static_cast<unsigned char>(c) <= ' '; }

std::string_view without_blanks(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

bool has_surrounding_blanks(std::string_view text) {
  return !text.empty() && (is_blank(text.front()) || is_blank(text.back()));
}

// The main-list record of the name. The descent compares the names as they
// stand; a match also counts when only surrounding blanks differ, which
// needs a second comparison only where one of the two has such blanks.
debug_symbol_record* find_symbol_chain(debug_symbol_record* root, std::string_view name) {
  const std::string_view bare_name = without_blanks(name);
  const bool name_has_blanks = bare_name.size() != name.size();
  for (debug_symbol_record* node = root; node != nullptr;) {
    // The next record is fetched while this name is compared.
    __builtin_prefetch(node->lower);
    __builtin_prefetch(node->higher);
    const std::string_view stored = node->name;
    const int order = name.compare(stored);
    if (order == 0) return node;
    if ((name_has_blanks || has_surrounding_blanks(stored)) && without_blanks(stored) == bare_name)
      return node;
    node = order < 0 ? node->lower : node->higher;
  }
  return nullptr;
}

bool in_scope(const debug_symbol_record& symbol, std::uint32_t pc) {
  return symbol.scope_start <= pc && pc <= symbol.scope_end;
}

bool visible_outside_scope(const debug_symbol_record& symbol, debug_file_format format) {
  if (symbol.major_attribute == MAJOR_ATTR_GLOBAL_VAR)
    return format == debug_file_format::IEEE695 || format == debug_file_format::ELFDWARF ||
           format == debug_file_format::IMAGECRAFT;
  return symbol.major_attribute == MAJOR_ATTR_REG_VAR && format == debug_file_format::ELFDWARF &&
         (symbol.minor_attribute & minor_attribute_bit(MINOR_ATTR_REG_NON_LOCAL)) != 0;
}

template <typename Accept>
debug_symbol_record* first_on_chain(debug_symbol_record* chain, Accept accept) {
  for (debug_symbol_record* r = chain; r != nullptr; r = r->same_name_next) {
    if (accept(*r)) return r;
  }
  return nullptr;
}

debug_symbol_record* last_on_chain(debug_symbol_record* chain) {
  while (chain->same_name_next != nullptr) chain = chain->same_name_next;
  return chain;
}

}  // namespace

// The chain is ordered by scope size, so the first record in scope is the innermost.
debug_symbol_record* find_debug_symbol(std::string_view name, std::uint32_t pc, std::uint8_t scope_style) {
  internal::CoreInstance& instance = internal::current_core_instance();
  bool& out_of_scope = instance.evaluation.symbol_out_of_scope;
  out_of_scope = false;
  debug_symbol_record* chain = find_symbol_chain(instance.records.symbol_root(), name);
  if (chain == nullptr) return nullptr;
  if (debug_symbol_record* r = first_on_chain(chain, [pc](const auto& s) { return in_scope(s, pc); }))
    return r;
  const debug_file_format format = instance.format;
  if (debug_symbol_record* r =
          first_on_chain(chain, [format](const auto& s) { return visible_outside_scope(s, format); }))
    return r;
  out_of_scope = true;
  const bool relaxed = has_dwarf_conventions(format) && (scope_style & SCOPE_RELAX_FOR_SUBROUTINE) != 0;
  debug_symbol_record* last = last_on_chain(chain);
  return relaxed && last->major_attribute == MAJOR_ATTR_FUNCTION ? last : nullptr;
}

extra_info_record* find_extra_info(std::uint16_t kind, const debug_symbol_record* symbol) {
  if (symbol == nullptr) return nullptr;
  for (extra_info_record* extra = symbol->extra_info.get(); extra != nullptr; extra = extra->next.get()) {
    if (extra->kind == kind) return extra;
  }
  return nullptr;
}

}  // namespace kv::dbinfo

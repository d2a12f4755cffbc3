// PUT_DEBUG_SYMBOL: the symbol list and its same-name chains.
#include <new>

#include "kv/dbinfo/debug_text.h"
#include "kv/dbinfo/internal/debug_record_store.h"
#include "kv/dbinfo/type_names.h"
#include "kv/kstring.h"
#include "new_list_record.h"
#include "store_trace.h"

namespace kv::dbinfo::internal {
namespace {

// A missing extension is traced as length 0 and NIL, while an extension without raw bytes still
// gets its length line.
void trace_extension(const debug_more_record* more) {
  if (more == nullptr) {
    debugtext_writeln("Debug Symbol : More Length = 0");
    debugtext_writeln("Debug Symbol : More = NIL");
    return;
  }
  debugtext_writeln("Debug Symbol: More Length = $" + hex_word(more->length()));
  if (!more->bytes.empty()) trace_bytes("Debug Type: More Bytes = $", more->bytes);
}

void trace_extra_info(const extra_info_record* extra) {
  if (extra == nullptr) {
    debugtext_writeln("Debug Symbol : ExtraInfo Length = 0");
    debugtext_writeln("Debug Symbol : ExtraInfo = NIL");
    return;
  }
  // Extra info is a chain in which each record owns the next, so the loop borrows plain pointers
  // and leaves ownership alone.
  for (; extra != nullptr; extra = extra->next.get()) {
    debugtext_writeln("Debug Symbol: ExtraInfo Length = $" + hex_word(extra->length()));
    debugtext_writeln("Debug Symbol: ExtraInfo Type = $" + hex_word(extra->kind));
    if (!extra->bytes.empty()) trace_bytes("Debug Type: ExtraInfo Bytes = $", extra->bytes);
  }
}

void trace_symbol(const debug_symbol_record& symbol) {
  // The cut to 16 bits is for display only: type number $00012345 is shown and named as $2345,
  // while the record keeps the full number.
  const auto type_code = static_cast<std::uint16_t>(symbol.type_number);
  debugtext_writeln("Debug Symbol : Name = " + symbol.name);
  // The address is signed, and the cast shows a negative one in two's complement, so -4 appears as
  // $FFFFFFFC.
  debugtext_writeln("Debug Symbol : Address = $" + hex_long(static_cast<std::uint32_t>(symbol.address)));
  debugtext_writeln("Debug Symbol : Type = $" + hex_word(type_code) + "(" + get_type_name(type_code) + ")");
  debugtext_writeln("Debug Symbol : Attribute = $" + hex_byte(symbol.major_attribute) + "(" +
                    get_symbol_class_name(symbol.major_attribute) + ")");
  debugtext_writeln("Debug Symbol : Scope = $" + hex_long(symbol.scope_start) + "-$" +
                    hex_long(symbol.scope_end) + "(Not Necessarily Finalized)");
  trace_extension(symbol.more.get());
  trace_extra_info(symbol.extra_info.get());
}

}  // namespace

// Works in a fixed order: flatten the tree, allocate, copy the name, fill the fields, limit the
// byte blocks, trace and insert. A failure can only be undone simply while the record is not yet
// in the list, so the name, whose copy may fail, comes first.
bool DebugRecordStore::put_symbol(std::uint8_t major_attribute,
                                  debug_symbol_minor_attribute_type minor_attribute,
                                  std::uint32_t type_number, std::unique_ptr<debug_more_record> more,
                                  std::uint32_t scope_start, std::uint32_t scope_end, std::int32_t address,
                                  dyn_location_list_array location_list, std::string_view name,
                                  std::unique_ptr<extra_info_record> extra_info) {
  DebugTextRoutine routine("PUT_DEBUG_SYMBOL: Symbols/Variables/Procedures");
  // The list must be in list form before anything is inserted; a built symbol tree ends here, and
  // its root may no longer be used.
  symbol_tree_to_list();
  // Cleared up front so that both failure returns below leave no last symbol, instead of the one
  // from an earlier call.
  last_symbol_ = nullptr;
  constexpr std::string_view failure = "Error during debug_symbol_new memory allocation.";
  debug_symbol_record* record = new_list_record(symbol_records_, symbols_, failure);
  if (record == nullptr) return false;
  try {
    record->name = name.substr(0, kMaxNameLength);
  } catch (const std::bad_alloc&) {
    // Removes the half-made record from storage. It has not been inserted yet, so no list link
    // points to it.
    symbol_records_.pop_back();
    if (debugtext_on()) debugtext_writeln(failure);
    return false;
  }
  last_symbol_ = record;
  // Past this point the call succeeds, so the count and the last symbol change together and match
  // what is stored.
  ++counts.symbols;
  record->major_attribute = major_attribute;
  record->minor_attribute = minor_attribute;
  record->type_number = type_number;
  // Ownership passes to the record, so later steps must use record->more and not the emptied
  // parameter.
  record->more = std::move(more);
  record->scope_start = scope_start;
  record->scope_end = scope_end;
  record->address = address;
  record->extra_info = std::move(extra_info);
  record->location_list = std::move(location_list);
  // Limits the bytes before the trace, so the debug text shows what is really kept. The extension
  // may be null, hence the check.
  if (record->more != nullptr) limit_extension_bytes(record->more->bytes, record->name);
  // The limit is applied to each record of the chain by itself, not to their sum.
  for (extra_info_record* extra = record->extra_info.get(); extra != nullptr; extra = extra->next.get()) {
    limit_extension_bytes(extra->bytes, record->name);
  }
  if (debugtext_on()) trace_symbol(*record);
  // Placement depends on the finished record, so this follows all assignments. The returned text
  // only tells the debug output where the record went.
  const std::string_view placed = symbols_.insert(*record);
  if (debugtext_on()) debugtext_writeln(placed);
  return true;
}

}  // namespace kv::dbinfo::internal

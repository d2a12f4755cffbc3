#include "kv/command/symbol_expression.h"

#include <string>
#include <vector>

#include "kv/command/extension_bytes.h"
#include "kv/dbinfo/debug_target_access.h"
#include "kv/dbinfo/debug_target_memory.h"
#include "kv/dbinfo/per_core.h"
#include "kv/dbinfo/record_trees.h"
#include "kv/dbinfo/type_lookup.h"
#include "kv/elf/dwarf_location.h"
#include "kv/engine/session_flags.h"
#include "symbol_expression_trace.h"

namespace kv::command {
namespace {

using dbinfo::debug_file_format;
using dbinfo::debug_more_record;
using dbinfo::debug_symbol_record;
using dbinfo::debug_type_record;
using dbinfo::Symbol_display_object_type;
namespace tc = dbinfo::type_code;

// Variable array bounds evaluate other names; a bound that names itself ends here.
constexpr int kMaxNestedEvaluations = 8;
// Type numbers below this are type codes themselves and have no record to look up.
constexpr std::uint32_t kFirstTypeNumber = 256;

// `value` is what callers receive. `extension` follows the current type and supplies its sizes,
// members and element or pointee type. `pc` and `scope_style` are kept so that variable array
// bounds are looked up in the same scope as the expression.
struct Evaluation {
  SymbolValue value;
  const debug_more_record* extension = nullptr;
  std::uint32_t frame_base = 0;
  debug_file_format format = debug_file_format::ELFDWARF;
  std::uint32_t pc = 0;
  std::uint8_t scope_style = 0;
  // How many evaluations of array bounds lie above this one.
  int depth = 0;
};

bool is_pointer(std::uint32_t code) { return code == tc::small_pointer || code == tc::large_pointer; }
bool is_aggregate(std::uint32_t code) { return code == tc::structure || code == tc::union_of_members; }
bool is_scalar(std::uint32_t code) { return (code >= 2 && code <= 24) || code == tc::enumeration; }

// The type's code, its record and extension; a code below 256 keeps the extension it has.
bool resolve_type(Evaluation& e, std::uint32_t type) {
  // `type_record` and `extension` stay as they were, so byte_size still answers from the type that
  // led here.
  if (type < kFirstTypeNumber) {
    e.value.type_code = type;
    return true;
  }
  debug_type_record* record = dbinfo::find_type_record(type);
  if (record == nullptr) {
    trace::missing_type(type);
    return false;
  }
  trace::extended_type(type, record->type_code, record->more.get());
  e.value.type_code = record->type_code;
  e.value.type_record = record;
  e.extension = record->more.get();
  return true;
}

std::uint32_t byte_size(const Evaluation& e) { return e.extension ? e.extension->byte_size : 0; }

std::uint32_t read_pointer(Evaluation& e, bool large) {
  const std::uint32_t pointer = read_pointer_at(e.value, large);
  // Cleared only after the read, because read_pointer_at needs the register mark to find the
  // pointer, while the address it returns lies in memory.
  if (e.value.in_register()) e.value.location_kind = 0;
  return pointer;
}

void pointer_step_class(Evaluation& e) {
  // Class 2 stands for a register, as in bound_value. What a register pointer points to is in
  // memory, so the class moves to 8; other classes stay.
  if (e.value.evaluation_class == 2) e.value.evaluation_class = 8;
}

// "[1][22]" into its numbers; anything else is malformed.
std::optional<std::vector<std::uint32_t>> parse_index_groups(std::string_view text) {
  // Empty text is valid and gives an empty list, which callers tell apart from malformed text.
  // "[]", a sign, a blank or a hexadecimal digit is malformed.
  std::vector<std::uint32_t> indices;
  while (!text.empty()) {
    if (text.front() != '[') return std::nullopt;
    const std::size_t close = text.find(']');
    if (close == std::string_view::npos || close == 1) return std::nullopt;
    std::uint64_t index = 0;
    for (char c : text.substr(1, close - 1)) {
      if (c < '0' || c > '9') return std::nullopt;
      index = index * 10 + static_cast<std::uint32_t>(c - '0');
      // Tested after each digit, so the 64-bit sum cannot wrap however long the number is;
      // "[4294967296]" is refused.
      if (index > 0xFFFFFFFFu) return std::nullopt;
    }
    indices.push_back(static_cast<std::uint32_t>(index));
    text.remove_prefix(close + 1);
  }
  return indices;
}

std::uint32_t product(const std::vector<std::uint32_t>& sizes, std::size_t from) {
  // Past the last dimension the product is 1: for sizes 3 and 4, `from` 0 gives 12, 1 gives 4 and
  // 2 gives 1.
  std::uint32_t p = 1;
  for (std::size_t i = from; i < sizes.size(); ++i) p *= sizes[i];
  return p;
}

std::optional<SymbolValue> evaluate_at_depth(std::string_view expression, std::uint32_t pc,
                                             std::uint8_t scope_style, debug_symbol_record* symbol,
                                             int depth);

// The current value of the variable that holds an array bound.
std::optional<std::uint32_t> bound_value(const Evaluation& e, const std::string& name) {
  if (dbinfo::get_symbol_root() == nullptr) return std::nullopt;
  const auto bound = evaluate_at_depth(name, e.pc, e.scope_style, nullptr, e.depth + 1);
  if (!bound || bound->symbol == nullptr) return std::nullopt;
  const std::uint32_t code = bound->type_code;
  const std::uint8_t kind = bound->location_kind;
  if (kind == 2) return dbinfo::read_debug_register(bound->location);
  if (kind != 1 && kind != 8 && kind != 98 && kind != 99) return std::nullopt;
  if (code == 2 || code == 3 || code == 19) {
    const std::uint16_t byte = dbinfo::read_debug_byte(bound->location);
    return byte == dbinfo::kUnreadableByte ? 0u : byte;
  }
  if (code == 4 || code == 5 || (code >= 21 && code <= 24)) return dbinfo::read_debug_word(bound->location);
  if (code == 6 || code == 7 || (code >= 16 && code <= 18) || code == 20)
    return dbinfo::read_debug_long(bound->location);
  return std::nullopt;
}

std::optional<std::vector<std::uint32_t>> dimension_sizes(const Evaluation& e, bool allow_variable) {
  const debug_more_record& more = *e.extension;
  // For an array, `member_types` holds the dimension sizes. It is copied because variable bounds
  // are added in below and the shared type record must stay unchanged.
  std::vector<std::uint32_t> sizes = more.member_types;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    if (i >= more.dimension_is_variable.size() || !more.dimension_is_variable[i]) continue;
    if (!allow_variable || i >= more.names.size()) return std::nullopt;
    const auto value = bound_value(e, more.names[i]);
    if (!value) return std::nullopt;
    // The stored number is an offset to the variable: a stored 1 with a variable that reads 9
    // gives a size of 10.
    sizes[i] += *value;
  }
  return sizes;
}

// One index group per dimension, the first group multiplied by `outer` more.
bool index_array(Evaluation& e, const std::vector<std::uint32_t>& indices, bool allow_variable,
                 bool leading_group) {
  if (e.extension == nullptr) return false;
  const auto sizes = dimension_sizes(e, allow_variable);
  // The number of groups must match exactly, so a two-dimensional array cannot be indexed with one
  // group to get a row.
  if (!sizes || indices.size() != sizes->size() + (leading_group ? 1 : 0)) return false;
  // Taken before resolve_type makes the element type current, since an array's byte size is that
  // of one element.
  const std::uint32_t element = byte_size(e);
  std::size_t at = 0;
  // The extra group behind a pointer to an array steps over whole arrays: with sizes 3 and 4 and
  // 2-byte elements, index 1 adds 2 * 1 * 12 = 24.
  if (leading_group) e.value.location += element * indices[at++] * product(*sizes, 0);
  // Rows come first: with sizes 3 and 4 and 2-byte elements, "[1][2]" adds 2 * 1 * 4 + 2 * 2 * 1 =
  // 12.
  for (std::size_t d = 0; d < sizes->size(); ++d)
    e.value.location += element * indices[at++] * product(*sizes, d + 1);
  return resolve_type(e, e.extension->element_type);
}

// The pointed-to type becomes current and the location the pointer's value.
bool follow_pointer(Evaluation& e) {
  if (e.extension == nullptr) return false;
  // The pointer's size class and location are saved first, because resolve_type overwrites the
  // type code with that of the pointee.
  const bool large = e.value.type_code == tc::large_pointer;
  const SymbolValue pointer = e.value;
  if (!resolve_type(e, e.extension->referenced_type)) return false;
  e.value.location = read_pointer_at(pointer, large);
  if (pointer.in_register()) e.value.location_kind = 0;
  return true;
}

bool index_through_pointer(Evaluation& e, const std::vector<std::uint32_t>& indices) {
  // From here on the location is the pointer's value and the type is the pointee's, so the first
  // index counts from the address pointed to.
  if (!follow_pointer(e)) return false;
  const std::uint32_t code = e.value.type_code;
  if (is_scalar(code) || is_aggregate(code)) {
    if (indices.size() != 1) return false;
    e.value.location += indices[0] * byte_size(e);
    pointer_step_class(e);
    return true;
  }
  if (is_pointer(code)) {
    // Each index moves along a row of pointers and each further one loads the pointer found there.
    // With byte sizes 4 and 1, "p[2][1]" and p holding 0x100 reads the pointer at 0x108; if that
    // is 0x200, the result is 0x201.
    for (std::size_t i = 0;; ++i) {
      if (i >= indices.size()) return false;
      e.value.location += indices[i] * byte_size(e);
      if (i + 1 == indices.size()) {
        pointer_step_class(e);
        return true;
      }
      if (!follow_pointer(e)) return false;
      const std::uint32_t next = e.value.type_code;
      if (!is_scalar(next) && !is_pointer(next) && !is_aggregate(next)) return false;
    }
  }
  if (code == tc::array) {
    // Variable bounds are not accepted behind a pointer, so such an array type makes the
    // expression fail.
    if (!index_array(e, indices, false, true)) return false;
    pointer_step_class(e);
    return true;
  }
  e.value.type_code = 0;
  return false;
}

// The index groups behind a name or member; a dereference count that an array
// used whole takes one off.
bool apply_index_suffix(Evaluation& e, std::string_view groups, int& dereferences) {
  const auto indices = parse_index_groups(groups);
  if (!indices) return false;
  const std::uint32_t code = e.value.type_code;
  if (code == tc::array) {
    if (indices->empty()) {
      // An array named whole has no single value, so it is displayed as an address.
      if (dereferences == 0) {
        e.value.display = Symbol_display_object_type::SDPointer;
        return true;
      }
      // "*a" on an array is its first element: the location already fits, so only the type
      // changes. The count drops here because the caller performs the dereferences that are left,
      // and this one must not read memory as a pointer.
      --dereferences;
      return e.extension != nullptr && resolve_type(e, e.extension->element_type);
    }
    return index_array(e, *indices, true, false);
  }
  if (indices->empty()) return true;
  if (is_pointer(code)) return index_through_pointer(e, *indices);
  return false;
}

bool move_to_member(Evaluation& e, std::string_view word) {
  // The word may carry index groups, as in "a[2]"; they are cut off for the name search and
  // applied by walk_members after the move.
  const std::string_view name = word.substr(0, word.find('['));
  if (!is_aggregate(e.value.type_code) || e.extension == nullptr) return false;
  const debug_more_record& more = *e.extension;
  std::size_t member = 0;
  while (member < more.names.size() && more.names[member] != name) ++member;
  if (member == more.names.size() || member >= more.member_types.size()) return false;
  // Union members all start at the union's own location, so only a structure moves it.
  if (e.value.type_code == tc::structure) {
    // This format stores a plain offset as the first entry, and a member without an entry stays at
    // offset 0. Otherwise the entries form a location expression whose result replaces the
    // location.
    if (e.format == debug_file_format::IMAGECRAFT) {
      if (member < more.member_locations.size() && !more.member_locations[member].empty())
        e.value.location += more.member_locations[member][0];
    } else {
      const auto start = member_start(more, member, e.value.location, *e.value.symbol,
                                      e.value.evaluation_class, e.frame_base);
      if (!start) return false;
      e.value.location = *start;
    }
  }
  take_member_bits(e.value, more, member);
  return resolve_type(e, more.member_types[member]);
}

// Members and index groups of the formats with type records.
bool walk_members(Evaluation& e, std::string_view rest, int& dereferences) {
  while (!rest.empty()) {
    const bool through_pointer = rest.front() == '-';
    // Dropping two characters for "->" relies on malformed_separators, which has already refused a
    // "-" without its ">".
    rest.remove_prefix(through_pointer ? 2 : 1);
    const std::string_view word = rest.substr(0, rest.find_first_of(".-"));
    rest.remove_prefix(word.size());
    if (through_pointer) {
      // The type is tested before and after the pointer is followed: "->" needs a pointer, and
      // that pointer must lead to a structure or union.
      if (!is_pointer(e.value.type_code) || !follow_pointer(e) || !is_aggregate(e.value.type_code))
        return false;
      pointer_step_class(e);
    }
    if (!move_to_member(e, word)) return false;
    const std::size_t bracket = word.find('[');
    if (!apply_index_suffix(e, bracket == std::string_view::npos ? std::string_view{} : word.substr(bracket),
                            dereferences))
      return false;
  }
  return true;
}

// The structure step of the extension bytes: size, then name, type and offset per member.
bool ieee_member(Evaluation& e, std::string_view name) {
  if (e.extension == nullptr) return false;
  ExtensionBytes bytes(e.extension->bytes);
  const auto size = bytes.read_number();
  if (!size) return false;
  trace::structure_size(*size);
  while (!bytes.at_end()) {
    // All three fields are read before the name is compared, because reading is what moves the
    // position on to the next member.
    const auto member = bytes.read_name();
    const auto type = bytes.read_number();
    const auto offset = bytes.read_number();
    if (!member || !type || !offset) return false;
    trace::structure_member(*member, *type, *offset);
    if (*member != name) continue;
    e.value.location += *offset;
    resolve_type(e, *type);
    return true;
  }
  return false;
}

// One "*" or one "." member of the IEEE-695-style formats.
bool dereference_or_member(Evaluation& e, std::string_view member) {
  const std::uint32_t code = e.value.type_code;
  const bool records = dbinfo::has_dwarf_conventions(e.format);
  const std::uint32_t old_address = e.value.location;
  // These codes are pointers to the plain type 32 lower: 36 is a pointer to type 4. They need no
  // type record and are read with the large pointer size.
  if (code >= 32 && code <= 57) {
    e.value.type_code = code - 32;
    e.value.location = read_pointer(e, true);
    trace::pointer_read(old_address, e.value.location);
    return true;
  }
  if (is_pointer(code)) {
    const bool large = code == tc::large_pointer;
    if (records) {
      if (!follow_pointer(e)) return false;
    } else {
      if (e.extension == nullptr) return false;
      // Without type records, the first number in the extension bytes is the pointee's type. It is
      // resolved before the read, while the location is still that of the pointer.
      const auto type = ExtensionBytes(e.extension->bytes).read_number();
      if (!type || !resolve_type(e, *type)) return false;
      e.value.location = read_pointer(e, large);
    }
    trace::pointer_read(old_address, e.value.location);
    return true;
  }
  if (code == tc::structure && !records) return ieee_member(e, member);
  trace::extended_symbol_type();
  return false;
}

bool start_from_symbol(Evaluation& e) {
  debug_symbol_record& symbol = *e.value.symbol;
  // Set before the type is resolved, because a type number below 256 keeps this extension.
  e.extension = symbol.more.get();
  e.value.location = static_cast<std::uint32_t>(symbol.address);
  e.value.location_kind = symbol.major_attribute;
  const std::uint8_t kind = symbol.major_attribute;
  const bool running = engine::run_in_progress();
  if (e.format == debug_file_format::ELFDWARF) {
    // A register variable (kind 2) and kinds 97 to 99 are refused while the target runs, before
    // any location is worked out.
    if (running && (kind == 2 || (kind >= 97 && kind <= 99))) return false;
    std::uint32_t location = e.value.location;
    if (!elf::resolve_symbol_location(dbinfo::read_debug_pc(), symbol, e.frame_base, e.value.location_kind,
                                      location))
      return false;
    e.value.location = location;
  } else if (e.format == debug_file_format::IMAGECRAFT) {
    if (running && kind == dbinfo::MAJOR_ATTR_FRAMEBASE_RELATIVE_VAR) return false;
  } else if (e.value.location_kind == 1) {
    e.value.location_kind = 0;
  }
  // Taken after the location is resolved, so ELF symbols use the kind as it stands then. Other
  // formats keep the symbol's own kind: kind 1 gives class 1 although its location kind has become
  // 0.
  e.value.evaluation_class = e.format == debug_file_format::ELFDWARF ? e.value.location_kind : kind;
  return resolve_type(e, symbol.type_number);
}

// Refuses "a.", "a..b" and "a-b" but lets "a->b" pass. The member walk depends on this having run.
bool malformed_separators(std::string_view expression) {
  if (!expression.empty() && (expression.back() == '.' || expression.back() == '-')) return true;
  for (std::string_view pair : {"..", ".-", "--"})
    if (expression.find(pair) != std::string_view::npos) return true;
  for (std::size_t at = expression.find('-'); at != std::string_view::npos; at = expression.find('-', at + 1))
    if (at + 1 >= expression.size() || expression[at + 1] != '>') return true;
  return false;
}

bool evaluate(Evaluation& e, std::string_view expression, debug_symbol_record* given) {
  std::size_t prefix = 0;
  int address_of = 0;
  int dereferences = 0;
  for (; prefix < expression.size() && (expression[prefix] == '&' || expression[prefix] == '*'); ++prefix)
    ++(expression[prefix] == '&' ? address_of : dereferences);
  // "&" and "*" cancel by number, not by order: "&*p" leaves nothing to do, "&**p" one dereference
  // and "&x" an address display. "&&x" is refused, as an address has no address of its own.
  if (address_of > dereferences) {
    if (address_of - dereferences > 1) return false;
    e.value.display = Symbol_display_object_type::SDPointer;
    dereferences = 0;
  } else {
    dereferences -= address_of;
  }
  std::string_view rest = expression.substr(prefix);
  const bool records = dbinfo::has_dwarf_conventions(e.format);
  if (records && malformed_separators(expression)) return false;
  const std::string_view primary = rest.substr(0, rest.find_first_of(records ? ".-" : "."));
  rest.remove_prefix(primary.size());
  std::string_view name = primary;
  std::string_view groups;
  // "a[2].b" gives the name "a" and the group "[2]". In the other formats brackets stay part of
  // the name.
  if (records) {
    name = primary.substr(0, primary.find('['));
    groups = primary.substr(name.size());
  }
  trace::primary(dereferences, e.value.display, name);
  if (name.empty()) return false;
  // A symbol passed in by the caller skips the lookup, but the expression must still hold a name.
  e.value.symbol = given ? given : dbinfo::find_debug_symbol(name, e.pc, e.scope_style);
  if (e.value.symbol == nullptr) {
    trace::not_found(name);
    return false;
  }
  trace::symbol(*e.value.symbol, e.value.symbol->major_attribute);
  if (!start_from_symbol(e)) return false;
  if (records) {
    // Suffixes bind tighter than the prefix, as in C: "*p->q" dereferences q, not p. An array used
    // whole may already have consumed one of the stars.
    if (!apply_index_suffix(e, groups, dereferences) || !walk_members(e, rest, dereferences)) return false;
    for (; dereferences > 0; --dereferences) {
      trace::dereferencing();
      if (!dereference_or_member(e, {})) return false;
      e.value.evaluation_class = 0;
    }
    return true;
  }
  std::string_view member;
  // Here too the members are used up first and the stars applied afterwards.
  while (!rest.empty() || dereferences > 0) {
    if (rest.empty()) {
      trace::dereferencing();
      --dereferences;
      e.value.evaluation_class = 0;
    } else {
      if (rest.front() != '.') {
        trace::invalid_symbol();
        return false;
      }
      rest.remove_prefix(1);
      member = rest.substr(0, rest.find('.'));
      rest.remove_prefix(member.size());
      trace::secondary(member);
    }
    if (!dereference_or_member(e, member)) return false;
  }
  return true;
}

Evaluation make_evaluation(std::uint32_t pc, std::uint8_t scope_style) {
  Evaluation e;
  e.format = dbinfo::get_debug_file_format();
  e.pc = pc;
  e.scope_style = scope_style;
  return e;
}

// The depth travels with the evaluation rather than in a thread-local counter: a library
// loaded with dlopen would need dynamic TLS for that, which the leak checker misreads.
std::optional<SymbolValue> evaluate_at_depth(std::string_view expression, std::uint32_t pc,
                                             std::uint8_t scope_style, debug_symbol_record* symbol,
                                             int depth) {
  if (depth >= kMaxNestedEvaluations) return std::nullopt;
  Evaluation e = make_evaluation(pc, scope_style);
  e.depth = depth;
  trace::start(expression);
  if (!evaluate(e, expression, symbol)) return std::nullopt;
  trace::success(e.value.type_code, e.value.display);
  return e.value;
}

}  // namespace

std::uint32_t read_pointer_at(const SymbolValue& value, bool large) {
  // A pointer kept in a register is returned as read, whatever pointer size is set.
  if (value.in_register()) return dbinfo::read_debug_register(value.location);
  switch (large ? dbinfo::get_large_pointer_size() : dbinfo::get_small_pointer_size()) {
    case 1: {
      const std::uint16_t byte = dbinfo::read_debug_byte(value.location);
      // An unreadable byte gives 0, as does an unsupported pointer size below, so callers cannot
      // tell these from a null pointer.
      return byte == dbinfo::kUnreadableByte ? 0u : byte;
    }
    case 2:
      return dbinfo::read_debug_word(value.location);
    case 4:
      return dbinfo::read_debug_long(value.location);
    default:
      return 0;
  }
}

void take_member_bits(SymbolValue& value, const dbinfo::debug_more_record& aggregate, std::size_t k) {
  // Both lists must cover the member. Otherwise both fields become 0, which also clears bits left
  // by an enclosing member.
  const bool listed = k < aggregate.member_bit_sizes.size() && k < aggregate.member_bit_offsets.size();
  value.bit_size = listed ? aggregate.member_bit_sizes[k] : 0;
  value.bit_offset = listed ? aggregate.member_bit_offsets[k] : 0;
}

// The result is an address and not an offset: `base` is where the structure starts, and
// move_to_member stores the result as the new location.
std::optional<std::uint32_t> member_start(const dbinfo::debug_more_record& structure, std::size_t k,
                                          std::uint32_t base, const debug_symbol_record& symbol,
                                          std::uint8_t kind, std::uint32_t frame_base) {
  dbinfo::dynamic_byte_array bytes;
  if (k < structure.member_locations.size())
    for (std::uint32_t entry : structure.member_locations[k])
      bytes.push_back(static_cast<std::uint8_t>(entry));
  // For kinds 98 and 99 the symbol's own address size is used when it has an extension, otherwise
  // the large pointer size.
  const std::uint32_t address_size = (kind == 98 || kind == 99) && symbol.more
                                         ? symbol.more->address_size
                                         : dbinfo::get_large_pointer_size();
  const auto start = elf::evaluate_location_bytes(bytes, address_size, frame_base, true, base);
  if (!start.ok()) return std::nullopt;
  return start.value;
}

std::uint32_t size_of_type(const dbinfo::debug_type_record& record) {
  if (!record.more) return 0;
  // An array's `byte_size` is that of one element, so the whole needs `total_size`: 12 elements of
  // 2 bytes are 24, not 2.
  return record.type_code == tc::array ? record.more->total_size : record.more->byte_size;
}

std::optional<SymbolValue> evaluate_symbol_value(std::string_view expression, std::uint32_t pc,
                                                 std::uint8_t scope_style, debug_symbol_record* symbol) {
  return evaluate_at_depth(expression, pc, scope_style, symbol, 0);
}

std::optional<SymbolValue> apply_index_to_value(const SymbolValue& value, std::string_view groups,
                                                std::uint32_t pc, std::uint8_t scope_style) {
  // Index groups are applied to a value found earlier, without a new symbol lookup. The extension
  // is taken from its type record, so a value of a plain type code without a record cannot be
  // indexed here.
  if (value.type_record == nullptr) return std::nullopt;
  Evaluation e = make_evaluation(pc, scope_style);
  e.value = value;
  e.extension = value.type_record->more.get();
  // There is no prefix to count, so an array value with no groups comes back marked for display as
  // an address.
  int dereferences = 0;
  if (!apply_index_suffix(e, groups, dereferences)) return std::nullopt;
  return e.value;
}

}  // namespace kv::command

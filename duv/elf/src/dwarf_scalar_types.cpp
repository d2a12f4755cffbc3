// The type branches of one entry without members: enumerations, pointers,
// subroutine types, typedefs, const and volatile qualifiers, base types.
#include <new>

#include "dwarf_entry_walk.h"
#include "kv/dbinfo/per_core.h"

namespace kv::elf {
namespace {

namespace code = dbinfo::type_code;

// The builders below each take one entry and file what they make of it under the entry's own type
// number, with other types referred to by number, so a target need not be built first. This code
// is the one build_pointer_type keeps when an entry does not qualify as a small or large pointer.
constexpr std::uint32_t kUnknownType = 32;
constexpr std::uint32_t kInstructionAddress = 15;
constexpr std::uint32_t kBoolean = 150;

// The fallback covers only a missing attribute; a stored 0 comes back as 0, so callers must handle
// that themselves.
std::uint32_t first_value(const EntryRef& ref, std::uint16_t attribute, std::uint32_t absent) {
  const debug_attribute_value* value = ref.first(attribute);
  return value != nullptr ? value_of(*value) : absent;
}

// Offset 0 means no type and must stay 0; adding the base would turn it into a reference to a type
// that does not exist.
std::uint32_t type_number_of(std::uint32_t offset) { return offset != 0 ? offset + kTypeNumberBase : 0; }

// A record whose only value is its target, or the untyped record without one.
void add_target_record(const EntryRef& ref, const std::string& name, std::uint32_t type_code) {
  const std::uint32_t target = ref.type_offset();
  if (target == 0) return add_untyped_record(name, ref.type_number());
  dbinfo::debug_more_record values;
  values.referenced_type = type_number_of(target);
  add_type_record(name, ref.type_number(), type_code, values);
}

struct BaseCode {
  std::uint32_t code;
  std::uint32_t byte_size;
};

// Sizes between the steps round up for the code but are recorded as they are: 3 gives the four
// code with size 3, 8 the wide code, and 0 the one code with size 0.
BaseCode sized_code(std::uint32_t size, std::uint32_t one, std::uint32_t two, std::uint32_t four,
                    std::uint32_t wide) {
  if (size <= 1) return {one, size};
  if (size == 2) return {two, size};
  return {size <= 4 ? four : wide, size};
}

// The selector is a DWARF base type encoding: 4 is floating point, 5 and 7 are signed and unsigned
// integers, 6 and 8 the character kinds. A character gets the same code as a one-byte integer of
// its signedness. Addresses take the unit's address size and booleans one byte, whatever size the
// entry gives. A float of 8 bytes gets 11, of 10 or 12 bytes 12, of 16 bytes 13.
BaseCode base_code(std::uint8_t encoding, std::uint32_t size, std::uint8_t address_size) {
  switch (encoding) {
    case 1:
      return {kInstructionAddress, address_size};
    case 2:
      return {kBoolean, 1};
    case 4:
      if (size <= 4) return {10, size};
      if (size <= 8) return {11, size};
      return {size <= 12 ? 12u : 13u, size};
    case 5:
      return sized_code(size, 2, 4, 6, 8);
    case 6:
      return {2, 1};
    case 7:
      return sized_code(size, 3, 5, 7, 9);
    case 8:
      return {3, 1};
    default:
      return {code::undescribed, 0};
  }
}

}  // namespace

void build_enumeration_type(const EntryRef& ref) {
  const std::string name = ref.name(true);
  std::uint32_t byte_size = first_value(ref, DW_AT_byte_size, 0);
  // A missing size and a stored 0 both become 4.
  if (byte_size == 0) byte_size = 4;
  if (!ref.has_children()) {
    report_ignored_type("Error - Enumeration type specifies no enumerators.");
    return add_untyped_record(name, ref.type_number());
  }
  dbinfo::debug_more_record values;
  values.byte_size = byte_size;
  try {
    for (const std::uint32_t child : direct_children(ref.unit_record(), ref.entry)) {
      const EntryRef enumerator{ref.table, ref.unit_record().entries[child].abbreviation, ref.unit, child};
      if (enumerator.tag() != DW_TAG_enumerator) continue;
      if (const std::string text = enumerator.name(false); !text.empty()) values.names.push_back(text);
      const auto& names = enumerator.declaration().attribute_names;
      const auto& stored = enumerator.record().attribute_values;
      // Attribute names come from the abbreviation and values from the entry, matched by index, so
      // the shorter list bounds the loop.
      for (std::size_t i = 0; i < names.size() && i < stored.size(); ++i)
        if (names[i] == DW_AT_const_value) values.enum_values.push_back(value_of(stored[i]));
    }
  } catch (const std::bad_alloc&) {
    // Running out of memory while collecting enumerators sets the load error and adds no record,
    // so a partly filled enumeration is never filed.
    dbinfo::set_load_error_code(20);
    return;
  }
  add_type_record(name, ref.type_number(), code::enumeration, values);
}

// An entry without a target, with a size of 0 or with a size in a non-constant form still gets a
// record, but with kUnknownType and no referenced type. The size starts as the unit's address size
// and DW_AT_byte_size overrides it.
void build_pointer_type(const EntryRef& ref) {
  const std::string name = ref.name(false);
  const std::uint32_t target = ref.type_offset();
  bool usable = target != 0;
  std::uint32_t size = ref.unit_record().address_size;
  if (const debug_attribute_value* value = ref.first(DW_AT_byte_size); value != nullptr) {
    if (is_constant_form(value->form))
      size = value_of(*value);
    else
      usable = false;
  }
  if (size == 0) usable = false;
  dbinfo::debug_more_record values;
  values.byte_size = size;
  std::uint32_t type_code = kUnknownType;
  // A 64-bit unit's pointers are its addresses: large pointers, whose low
  // 32 bits the evaluators read.
  const bool wide_address = size == 8 && ref.unit_record().address_size == 8;
  // The large size is tested first, so it wins if both configured sizes are equal. An 8-byte
  // pointer in a unit with 8-byte addresses is large whatever the configured sizes.
  if (usable && (size == dbinfo::get_large_pointer_size() || wide_address))
    type_code = code::large_pointer;
  else if (usable && size == dbinfo::get_small_pointer_size())
    type_code = code::small_pointer;
  if (type_code != kUnknownType) values.referenced_type = type_number_of(target);
  add_type_record(name, ref.type_number(), type_code, values);
}

// The size recorded is that of an address, not of any code, and a return type of 0 stands for an
// entry that names none.
void build_subroutine_type(const EntryRef& ref) {
  dbinfo::debug_more_record values;
  values.byte_size = ref.unit_record().address_size;
  values.return_type = type_number_of(ref.type_offset());
  add_type_record(ref.name(true), ref.type_number(), code::procedure, values);
}

void build_typedef(const EntryRef& ref) { add_target_record(ref, ref.name(true), code::type_name); }

// Const and volatile end up as the same nameless record, so which of them it was is not kept.
void build_qualifier_type(const EntryRef& ref) { add_target_record(ref, "", code::qualifier); }

void build_base_type(const EntryRef& ref) {
  const debug_attribute_value* encoding = ref.first(DW_AT_encoding);
  // Without an encoding no record is added at all, whereas an encoding that base_code does not
  // list still gets an undescribed record of size 0.
  if (encoding == nullptr) return;
  const std::uint8_t selector = encoding->bytes.empty() ? 0 : encoding->bytes[0];
  const BaseCode base =
      base_code(selector, first_value(ref, DW_AT_byte_size, 0), ref.unit_record().address_size);
  dbinfo::debug_more_record values;
  values.byte_size = base.byte_size;
  add_type_record(ref.name(false), ref.type_number(), base.code, values);
}

}  // namespace kv::elf

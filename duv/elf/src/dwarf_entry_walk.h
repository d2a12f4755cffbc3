// What the entry branches share: an entry named by its four indexes, its
// children, its attributes by name with their values read straight from the
// bytes, type numbers, and the look-up of the entry a reference names.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "kv/dbinfo/debug_records.h"
#include "kv/elf/dwarf_tables.h"

namespace kv::elf {

inline constexpr std::uint16_t DW_TAG_array_type = 0x01;
inline constexpr std::uint16_t DW_TAG_enumeration_type = 0x04;
inline constexpr std::uint16_t DW_TAG_formal_parameter = 0x05;
inline constexpr std::uint16_t DW_TAG_label = 0x0a;
inline constexpr std::uint16_t DW_TAG_lexical_block = 0x0b;
inline constexpr std::uint16_t DW_TAG_member = 0x0d;
inline constexpr std::uint16_t DW_TAG_pointer_type = 0x0f;
inline constexpr std::uint16_t DW_TAG_structure_type = 0x13;
inline constexpr std::uint16_t DW_TAG_subroutine_type = 0x15;
inline constexpr std::uint16_t DW_TAG_typedef = 0x16;
inline constexpr std::uint16_t DW_TAG_union_type = 0x17;
inline constexpr std::uint16_t DW_TAG_inlined_subroutine = 0x1d;
inline constexpr std::uint16_t DW_TAG_subrange_type = 0x21;
inline constexpr std::uint16_t DW_TAG_base_type = 0x24;
inline constexpr std::uint16_t DW_TAG_const_type = 0x26;
inline constexpr std::uint16_t DW_TAG_constant = 0x27;
inline constexpr std::uint16_t DW_TAG_enumerator = 0x28;
inline constexpr std::uint16_t DW_TAG_subprogram = 0x2e;
inline constexpr std::uint16_t DW_TAG_variable = 0x34;
inline constexpr std::uint16_t DW_TAG_volatile_type = 0x35;
inline constexpr std::uint16_t DW_TAG_namespace = 0x39;

inline constexpr std::uint16_t DW_AT_location = 0x02;
inline constexpr std::uint16_t DW_AT_byte_size = 0x0b;
inline constexpr std::uint16_t DW_AT_bit_offset = 0x0c;
inline constexpr std::uint16_t DW_AT_bit_size = 0x0d;
inline constexpr std::uint16_t DW_AT_low_pc = 0x11;
inline constexpr std::uint16_t DW_AT_high_pc = 0x12;
inline constexpr std::uint16_t DW_AT_const_value = 0x1c;
inline constexpr std::uint16_t DW_AT_inline = 0x20;
inline constexpr std::uint16_t DW_AT_abstract_origin = 0x31;
inline constexpr std::uint16_t DW_AT_declaration = 0x3c;
inline constexpr std::uint16_t DW_AT_specification = 0x47;
inline constexpr std::uint16_t DW_AT_data_bit_offset = 0x6b;
inline constexpr std::uint16_t DW_AT_upper_bound = 0x2f;
inline constexpr std::uint16_t DW_AT_start_scope = 0x2c;
inline constexpr std::uint16_t DW_AT_count = 0x37;
inline constexpr std::uint16_t DW_AT_data_member_location = 0x38;
inline constexpr std::uint16_t DW_AT_encoding = 0x3e;
inline constexpr std::uint16_t DW_AT_external = 0x3f;
inline constexpr std::uint16_t DW_AT_frame_base = 0x40;
inline constexpr std::uint16_t DW_AT_type = 0x49;
inline constexpr std::uint16_t DW_AT_ranges = 0x55;

// Type numbers are ".debug_info" offsets moved past the type codes.
inline constexpr std::uint32_t kTypeNumberBase = 1000;

struct EntryRef {
  std::uint32_t table = 0;
  std::uint32_t abbreviation = 0;
  std::uint32_t unit = 0;
  std::uint32_t entry = 0;

  const debug_information_unit_type& unit_record() const;
  const debug_information_type& record() const;
  const debug_abbreviation_type& declaration() const;
  std::uint16_t tag() const { return declaration().tag; }
  bool has_children() const { return declaration().has_children != 0; }
  std::uint32_t offset() const { return record().offset; }
  std::uint32_t type_number() const { return record().offset + kTypeNumberBase; }

  // The first value of the attribute, or nullptr.
  const debug_attribute_value* first(std::uint16_t attribute) const;
  // DW_AT_name, empty when absent; with `anonymous_rule` an empty name
  // becomes the entry's offset in decimal.
  std::string name(bool anonymous_rule) const;
  // DW_AT_type as a section offset; 0 when absent.
  std::uint32_t type_offset() const;

  // A concrete instance (DW_AT_abstract_origin) or a definition
  // (DW_AT_specification) takes what it does not say itself from the entry
  // it names: the symbol's name (with the anonymous rule at the end of the
  // chain) and type.
  std::string symbol_name() const;
  std::uint32_t symbol_type_offset() const;
  // The entry that DW_AT_abstract_origin or DW_AT_specification names.
  std::optional<EntryRef> origin() const;
};

// The index of the first entry after `entry` and its children.
std::uint32_t entry_after_children(const debug_information_unit_type& unit, std::uint32_t entry);
// The positions of the direct children of `entry`, in order.
std::vector<std::uint32_t> direct_children(const debug_information_unit_type& unit, std::uint32_t entry);
// The entry at a ".debug_info" offset: in the first unit with entries whose
// last entry is not below the offset; none when no entry lies there.
std::optional<EntryRef> entry_at_offset(std::uint32_t offset);

bool is_constant_form(std::uint16_t form);
bool is_reference_form(std::uint16_t form);
bool is_block_form(std::uint16_t form);
// A location held as one expression (a block or DW_FORM_exprloc), and one
// held as a ".debug_loc" offset (constant, reference or section-offset forms).
bool is_expression_form(std::uint16_t form);
bool is_location_list_form(std::uint16_t form);
// The first four value bytes, least significant first; DW_FORM_sdata
// sign-extended, so that -1 stays -1.
std::uint32_t value_of(const debug_attribute_value& value);
// A reference form's value as a ".debug_info" offset.
std::uint32_t reference_offset(const debug_attribute_value& value, const debug_information_unit_type& unit);

// The record of a type that cannot be built, under its own number.
void add_untyped_record(const std::string& name, std::uint32_t type_number);
void add_type_record(const std::string& name, std::uint32_t type_number, std::uint32_t type_code,
                     const dbinfo::debug_more_record& values);
// The two status lines of a type dropped with a reason.
void report_ignored_type(const std::string& reason);

// The symbol and scope branches (first pass); each leaves `entry` on the
// next entry to look at.
void enter_compile_unit(const EntryRef& ref, std::uint32_t& entry);
void enter_subprogram(const EntryRef& ref, std::uint32_t& entry);
void enter_variable(const EntryRef& ref, std::uint32_t& entry);

// The type branches (second pass).
void build_enumeration_type(const EntryRef& ref);
void build_pointer_type(const EntryRef& ref);
void build_subroutine_type(const EntryRef& ref);
void build_typedef(const EntryRef& ref);
void build_qualifier_type(const EntryRef& ref);
void build_base_type(const EntryRef& ref);
void build_structure_type(const EntryRef& ref);
void build_union_type(const EntryRef& ref);
void build_array_type(const EntryRef& ref);

}  // namespace kv::elf

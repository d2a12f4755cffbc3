// The records of the per-core debug-information database: object blocks,
// source files, lines, symbols, the address index, types and their
// extensions, with the enumerations that classify them. Every loader creates
// them through the object-data list and the record store; every look-up reads
// them. A record owns its arrays (plain vectors, sized to what they hold), so
// clearing the database frees each thing once.
//
// Addresses are compared and ordered as unsigned 32-bit numbers everywhere;
// fields that may hold a frame offset instead of an address are signed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kv/short_str.h"

namespace kv::dbinfo {

inline constexpr std::size_t kMaxObjectBlockBytes = 256;
inline constexpr std::size_t kMaxExtensionBytes = 4096;
inline constexpr std::size_t kMaxNameLength = ShortStr255::capacity;

using dyn_lw_array = std::vector<std::uint32_t>;
using dyn_bool_array = std::vector<bool>;
using array_dyn_lw_array = std::vector<dyn_lw_array>;
using dynamic_byte_array = std::vector<std::uint8_t>;

// How a symbol lives. ELF/DWARF and ImageCraft symbols carry these values;
// the other formats store the IEEE-695 attribute number in the same byte.
enum debug_symbol_major_attribute_type : std::uint8_t {
  MAJOR_ATTR_NONE = 0,
  MAJOR_ATTR_LOCAL_VAR_FIXED_ADDR = 1,
  MAJOR_ATTR_REG_VAR = 2,
  MAJOR_ATTR_FUNCTION = 4,
  MAJOR_ATTR_GLOBAL_VAR = 8,
  MAJOR_ATTR_MIXED = 97,
  MAJOR_ATTR_FRAMEBASE_RELATIVE_VAR = 98,
  MAJOR_ATTR_MULTIPLE_ADDR_VAR = 99,
};

// Members of the minor-attribute set; the set is one byte with bit n set
// when member n is in it (minor_attribute_bit).
enum debug_symbol_minor_attribute : std::uint8_t {
  MINOR_ATTR_NONE = 0,
  MINOR_ATTR_REG_LOCAL = 1,
  MINOR_ATTR_REG_NON_LOCAL = 2,
};
using debug_symbol_minor_attribute_type = std::uint8_t;
constexpr debug_symbol_minor_attribute_type minor_attribute_bit(debug_symbol_minor_attribute member) {
  return static_cast<debug_symbol_minor_attribute_type>(1u << member);
}

// Sets of the look-up styles, one bit per member as above.
enum debug_query_scope_style : std::uint8_t { SCOPE_NORMAL = 1u << 0, SCOPE_RELAX_FOR_SUBROUTINE = 1u << 1 };
enum debug_query_symbol_style : std::uint8_t {
  SYMBOL_ALL = 1u << 0,
  SYMBOL_REG_BASED = 1u << 1,
  SYMBOL_NON_REG_BASED = 1u << 2,
  SYMBOL_SUBROUTINE = 1u << 3,
};
enum debug_type_restriction_style : std::uint8_t { TYPE_NORMAL = 1u << 0, TYPE_IGNORE = 1u << 1 };

// The format module that loaded the core's file.
enum class debug_file_format : std::uint8_t {
  MAP = 1,
  IEEE695 = 2,
  ELFDWARF = 3,
  IMAGECRAFT = 4,
  INTELHEX = 5
};

// ELF/DWARF and ImageCraft loads: types as records, DWARF register numbers
// and the DWARF storage classes; the other formats follow IEEE-695.
constexpr bool has_dwarf_conventions(debug_file_format format) {
  return format == debug_file_format::ELFDWARF || format == debug_file_format::IMAGECRAFT;
}

// The compiler that produced the debug information (ELF/DWARF reader).
enum class debug_producer_enum : std::uint8_t {
  UNKNOWN = 0,
  IAR = 1,
  ASHCOMBE_PPC_EABI = 2,
  SOVREK_GENERIC = 3,
  ASHCOMBE_DRAVIN_LISA_COMPILER = 4,
  IAR_ARM = 5,
};

enum class Symbol_display_object_type : std::uint8_t { SDVariable = 0, SDPointer = 1, SDConstant = 2 };

enum class populate_stringgrid_style_enum : std::uint8_t {
  ALL = 0,
  ALL_FUNCTIONS = 1,
  ALL_GLOBALS = 2,
  ALL_LOCALS = 3,
  ALL_REGISTER_BASED = 4,
  ALL_KV_MAP = 5,
};

enum class func_return_value_info_enum : std::uint8_t {
  NO_INFO = 0,
  VALUE_IN_REG = 1,
  REG_HOLDS_ADDRESS_OF_VALUE = 2,
  VALUE_IN_MEMORY = 3,
  MEMORY_HOLDS_ADDRESS_OF_VALUE = 4,
};

// Type codes with a meaning for the store and the readers (type_names.h
// names every code). Type numbers below 256 are codes; type records have 256 up.
namespace type_code {
inline constexpr std::uint32_t enumeration = 'N';
inline constexpr std::uint32_t small_pointer = 'O';
inline constexpr std::uint32_t large_pointer = 'P';
inline constexpr std::uint32_t structure = 'S';
inline constexpr std::uint32_t type_name = 'T';
inline constexpr std::uint32_t union_of_members = 'U';
inline constexpr std::uint32_t procedure = 'X';
inline constexpr std::uint32_t array = 'Z';
inline constexpr std::uint32_t qualifier = 'n';
inline constexpr std::uint32_t undescribed = 199;
}  // namespace type_code

// One block of object data for target memory.
struct binary_object_record {
  std::uint32_t address = 0;
  binary_object_record* next = nullptr;
  dynamic_byte_array data;  // at most kMaxObjectBlockBytes

  std::uint16_t length() const { return static_cast<std::uint16_t>(data.size()); }
};

// A source-file name as the reader gave it; its number is its table slot.
struct debug_file_record {
  std::string name;
};

struct debug_line_record {
  std::uint32_t file_number = 0;
  std::int32_t line_number = 0;
  debug_line_record* lower = nullptr;   // list: next lower address; tree: left child
  debug_line_record* higher = nullptr;  // list: next higher address; tree: right child
  std::uint32_t address = 0;
  // Order of arrival in the load: of the rows at one address the last one
  // says which line the code there belongs to.
  std::uint32_t arrival = 0;
};

// Extension of a type or a symbol; which fields carry what depends on the
// owner's type code. `bytes` holds at most kMaxExtensionBytes. Readers also
// hand PUT_DEBUG_TYPE_EXTENDED one of these with every value they have; the
// type record keeps copies of the fields its code uses.
struct debug_more_record {
  std::uint8_t address_size = 0;  // symbols: address size of the location expression
  std::uint32_t referenced_type = 0;
  dyn_lw_array enum_values;
  std::vector<std::string> names;
  std::uint32_t element_type = 0;
  std::uint32_t byte_size = 0;
  std::uint32_t total_size = 0;
  dyn_lw_array member_types;
  dyn_bool_array dimension_is_variable;
  array_dyn_lw_array member_locations;
  // Bit fields of 'S' and 'U', indexed like `names`; both empty when the
  // aggregate has none. The width (0: not a bit field) and the first bit
  // counted from the member's location in the file's byte order: upward
  // from the least significant bit of that byte in a little-endian file,
  // downward from its most significant bit in a big-endian one.
  dyn_lw_array member_bit_sizes;
  dyn_lw_array member_bit_offsets;
  std::uint32_t return_type = 0;
  dynamic_byte_array bytes;

  std::uint16_t length() const { return static_cast<std::uint16_t>(bytes.size()); }
};

// Kinds of extra information on a symbol.
inline constexpr std::uint16_t kExtraInfoFrameBase = 0;
inline constexpr std::uint16_t kExtraInfoStackUsage = 1;

// One link of a symbol's chain of extra information. The stack-usage kind
// holds the 16-bit usage in its two bytes, low byte first.
struct extra_info_record {
  std::uint16_t kind = kExtraInfoFrameBase;
  std::unique_ptr<extra_info_record> next;
  dynamic_byte_array bytes;  // at most kMaxExtensionBytes

  std::uint16_t length() const { return static_cast<std::uint16_t>(bytes.size()); }
};

std::unique_ptr<extra_info_record> make_stack_usage_record(std::uint16_t stack_usage);
std::uint16_t stack_usage_of(const extra_info_record& record);

// One entry of a symbol's location list; entries ascend by range_start and
// do not overlap.
struct location_list_type {
  std::uint32_t range_start = 0;
  std::uint32_t range_end = 0;  // inclusive
  std::int32_t address = 0;
  std::uint32_t kind = 0;
  std::uint32_t address_size = 0;
  std::uint32_t register_number = 0;
  dynamic_byte_array location_expression;
  dynamic_byte_array frame_base_expression;
};
using dyn_location_list_array = std::vector<location_list_type>;

struct debug_symbol_record {
  std::uint8_t major_attribute = MAJOR_ATTR_NONE;
  debug_symbol_minor_attribute_type minor_attribute = 0;
  std::uint32_t type_number = 0;
  std::unique_ptr<debug_more_record> more;
  std::uint32_t scope_start = 0;
  std::uint32_t scope_end = 0;  // inclusive; 0xFFFFFFFF for a symbol visible everywhere
  std::int32_t address = 0;     // address, frame offset or register number
  std::unique_ptr<extra_info_record> extra_info;
  debug_symbol_record* lower = nullptr;           // list: next lower name; tree: left child
  debug_symbol_record* same_name_next = nullptr;  // chain ordered by scope size
  debug_symbol_record* higher = nullptr;          // list: next higher name; tree: right child
  dyn_location_list_array location_list;          // empty when the symbol has one location
  std::string name;                               // at most kMaxNameLength
};

// One entry of the address index; the symbol is not owned.
struct debug_address_record {
  std::uint32_t address = 0;
  debug_address_record* lower = nullptr;
  debug_address_record* higher = nullptr;
  debug_symbol_record* symbol = nullptr;
};

struct debug_type_record {
  std::uint32_t type_number = 0;
  std::uint32_t type_code = 0;
  debug_type_record* next = nullptr;
  std::unique_ptr<debug_more_record> more;  // every type has one
  std::string name;
};

// The size of a symbol's scope for ordering a same-name chain. Unsigned, so
// that a symbol visible everywhere (0..0xFFFFFFFF) has the largest scope and
// a local of the same name comes before it.
constexpr std::uint32_t scope_size(const debug_symbol_record& symbol) {
  return symbol.scope_end - symbol.scope_start;
}

}  // namespace kv::dbinfo

/*
 * Turns numeric type codes and symbol attributes into the words shown to the user. get_type_name
 * tries the base types, then pointers to them, then a few single codes, and leaves the rest to the
 * letter table. Symbol classes have two separate tables, because the same attribute number has
 * different meanings under DWARF conventions and IEEE 695; the debug file format picks between
 * them. Unknown values give a fixed text, not an error.
 */
#include "kv/dbinfo/type_names.h"

#include <array>
#include <string_view>

#include "kv/dbinfo/per_core.h"

namespace kv::dbinfo {
namespace {

// Codes 1 to 25; code 32 + n is a pointer to code n.
constexpr std::array<std::string_view, 26> kBaseTypeNames = {
    "untyped",
    "void",
    "signed char",
    "unsigned char",
    "signed short int",
    "unsigned short int",
    "signed long",
    "unsigned long",
    "signed long long",
    "unsigned long long",
    "float",
    "double",
    "long double",
    "long long double",
    "QUOTED STRING",
    "instruction address",
    "int",
    "unsigned",
    "unsigned int",
    "char",
    "long",
    "short",
    "unsigned short",
    "short int",
    "signed short",
    "BCD float",
};

struct LetterName {
  char letter;
  std::string_view name;
};

constexpr std::array<LetterName, 20> kLetterTypeNames = {{
    {'A', "pascal array with bounds"},
    {'E', "pascal enumeration 0..N"},
    {'G', "data structure"},
    {'N', "enumeration"},
    {'O', "small pointer"},
    {'P', "large pointer"},
    {'R', "range of another type"},
    {'S', "data structure"},
    {'T', "type name definition"},
    {'U', "union of members"},
    {'X', "procedure"},
    {'Z', "array"},
    {'a', "fortran array"},
    {'c', "fortran complex type"},
    {'d', "fortran double complex type"},
    {'f', "pascal file name"},
    {'g', "bitfield type"},
    {'n', "type qualifier"},
    {'s', "pascal set type"},
    {'x', "procedure"},
}};

constexpr std::uint16_t kFirstPointerCode = 33;
// The last pointer code is 33 + 24 = 57, for base code 25. The letters start at 'A', which is 65,
// so the two ranges do not meet.
constexpr std::uint16_t kLastPointerCode = kFirstPointerCode + 24;

std::string_view letter_type_name(std::uint16_t code) {
  for (const LetterName& entry : kLetterTypeNames) {
    if (code == static_cast<std::uint8_t>(entry.letter)) return entry.name;
  }
  // Codes 26 to 31 and codes above 255 match no letter, so they also end here unless get_type_name
  // has answered them before.
  return "reserved/unknown";
}

std::string_view dwarf_class_name(std::uint16_t major_attribute) {
  switch (major_attribute) {
    case MAJOR_ATTR_NONE:
      return "";
    case MAJOR_ATTR_LOCAL_VAR_FIXED_ADDR:
      return "Local Variable";
    case MAJOR_ATTR_REG_VAR:
      return "Register Variable";
    case MAJOR_ATTR_FUNCTION:
      return "Function";
    case MAJOR_ATTR_GLOBAL_VAR:
      return "Global Variable";
    case MAJOR_ATTR_MIXED:
      return "Mixed Attribute Variable";
    case MAJOR_ATTR_FRAMEBASE_RELATIVE_VAR:
      return "Local Stack Variable";
    // Shares its text with the fixed-address local variable, so the class name alone does not tell
    // the two apart.
    case MAJOR_ATTR_MULTIPLE_ADDR_VAR:
      return "Local Variable";
    default:
      return "Warning - Unsupported Attribute";
  }
}

// These are IEEE 695 attribute numbers and must not be mixed with the MAJOR_ATTR constants of the
// DWARF table: 8 is a global variable here whatever that table says.
std::string_view ieee695_class_name(std::uint16_t attribute) {
  switch (attribute) {
    case 0:
      return "No Attribute";
    case 1:
      return "Automatic Variable";
    case 2:
      return "Living Register Variable";
    case 3:
      return "Static Variable";
    case 4:
      return "External Function";
    case 7:
      return "Line number";
    case 8:
      return "Global Variable";
    case 10:
      return "Locked Register Variable";
    case 16:
      return "Constant";
    case 19:
      return "Static Symbol";
    default:
      return "Warning - Unsupported Attribute";
  }
}

}  // namespace

ShortStr255 get_type_name(std::uint16_t type_code) {
  if (type_code < kBaseTypeNames.size()) return kBaseTypeNames[type_code];
  // Code 32 would be a pointer to code 0 by the rule for pointers, but it has its own text and so
  // stays outside the pointer range.
  if (type_code == 32) return "UNKNOWN TYPE";
  if (type_code >= kFirstPointerCode && type_code <= kLastPointerCode) {
    // Code 34 takes entry 2 and gives "signed char *". The range check above keeps the index
    // between 1 and 25.
    return std::string(kBaseTypeNames[type_code - 32]).append(" *");
  }
  if (type_code == 150) return "boolean";
  if (type_code == 182) return "boolean *";
  // The parameter has the same name as the scope type_code, but a name before :: is looked up only
  // among scopes and types, so this still reaches the constant.
  if (type_code == type_code::undescribed) return "untyped";
  return letter_type_name(type_code);
}

ShortStr255 symbol_class_name(std::uint16_t major_attribute, debug_file_format format) {
  if (has_dwarf_conventions(format)) {
    return dwarf_class_name(major_attribute);
  }
  return ieee695_class_name(major_attribute);
}

ShortStr255 get_symbol_class_name(std::uint16_t major_attribute) {
  // Uses the debug file format in force at the time of the call; a caller that already holds the
  // format can pass it to symbol_class_name.
  return symbol_class_name(major_attribute, get_debug_file_format());
}

}  // namespace kv::dbinfo

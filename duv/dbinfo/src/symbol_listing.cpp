/*
 * Builds the one-line text that describes a debug symbol, in a layout chosen by the format of the
 * debug file. format_symbol_line reads the format once, answers map files with name and address
 * alone, and otherwise turns the symbol's type and major attribute into words before it hands them
 * to the DWARF or the IEEE 695 layout. Both layouts share the name column and let the major
 * attribute decide how, or whether, the address field is shown.
 */
#include "kv/dbinfo/symbol_listing.h"

#include <string>
#include <string_view>

#include "kv/dbinfo/debug_target_access.h"
#include "kv/dbinfo/per_core.h"
#include "kv/dbinfo/type_lookup.h"
#include "kv/dbinfo/type_names.h"
#include "kv/kstring.h"

namespace kv::dbinfo {
namespace {

constexpr std::size_t kLongNameWidth = 22;
constexpr std::size_t kShortNameWidth = 12;
constexpr char kCutMark = '\x04';
constexpr std::uint32_t kFirstTypeRecordNumber = 256;

bool is_blank(char c) { return static_cast<unsigned char>(c) <= ' '; }

std::size_t bare_length(std::string_view name) {
  while (!name.empty() && is_blank(name.front())) name.remove_prefix(1);
  while (!name.empty() && is_blank(name.back())) name.remove_suffix(1);
  return name.size();
}

// The name in a column of `width`, and the mark that says it goes on.
std::string name_column(std::string_view name, std::size_t width) {
  std::string text(pad_right(name.substr(0, width), width).view());
  // Surrounding blanks do not count as cut text: a 25-character name that ends in 4 blanks has a
  // bare length of 21 and gets a space after a 22-wide column, while 23 visible characters get the
  // mark. One character follows either way, so the next column stays aligned.
  text += bare_length(name) > width ? kCutMark : ' ';
  return text;
}

std::string hex(std::uint32_t value) { return std::string(hex_long(value).view()); }
// The cast keeps the bit pattern, so -4 is printed as 0xFFFFFFFC, without a sign.
std::string hex(std::int32_t value) { return hex(static_cast<std::uint32_t>(value)); }

// A type number below 256 is a type code itself.
std::uint16_t listed_type_code(const debug_symbol_record& symbol, debug_file_format format) {
  if (!has_dwarf_conventions(format) || symbol.type_number < kFirstTypeRecordNumber)
    return static_cast<std::uint16_t>(symbol.type_number);
  const debug_type_record* type = find_type_record(symbol.type_number);
  // A number without a record becomes 0, which get_type_name shows as "untyped".
  return type != nullptr ? static_cast<std::uint16_t>(type->type_code) : 0;
}

std::string dwarf_line(const debug_symbol_record& s, std::string_view type, std::string_view class_name) {
  std::string line = name_column(s.name, kLongNameWidth);
  line += "  " + std::string(pad_left("$" + hex(s.scope_start), 9).view());
  line += "   $" + hex(s.scope_end) + "   " + std::string(pad_right(type, 20).view()) + "  ";
  const std::string bracketed = "(" + std::string(class_name) + ")";
  switch (s.major_attribute) {
    // For these attributes the line ends at the class and leaves s.address out; the class is not
    // padded because no column follows it.
    case MAJOR_ATTR_REG_VAR:
    case MAJOR_ATTR_FRAMEBASE_RELATIVE_VAR:
    case MAJOR_ATTR_MULTIPLE_ADDR_VAR:
      return line + bracketed;
    default:
      return line + std::string(pad_right(bracketed, 12).view()) + "   $" +
             std::string(pad_right(hex(s.address), 14).view());
  }
}

std::string ieee695_line(const debug_symbol_record& s, std::string_view type, std::string_view class_name) {
  const std::string bracketed = "(" + std::string(class_name) + ")";
  switch (s.major_attribute) {
    case 1:
      return name_column(s.name, kLongNameWidth) + "  " +
             std::string(pad_left("STK FRM - " + std::to_string(s.address), 9).view()) + "   " +
             std::string(type) + "  " + bracketed;
    case 2:
    case 10: {
      // The address field holds a register number here, not a memory address. A number without a
      // known name leaves only "Reg " in the column.
      const ShortStr255 reg = get_debug_register_name(static_cast<std::uint32_t>(s.address)).value_or("");
      return name_column(s.name, kLongNameWidth) + "  " +
             std::string(pad_right(pad_left("Reg " + std::string(reg.view()), 9), 12).view()) +
             std::string(type) + "  " + bracketed;
    }
    default:
      return name_column(s.name, kShortNameWidth) + "    $" + hex(s.address) + "     " + std::string(type) +
             "    " + bracketed;
  }
}

}  // namespace

ShortStr255 format_symbol_line(const debug_symbol_record* symbol) {
  if (symbol == nullptr) return {};
  const debug_file_format format = get_debug_file_format();
  if (format == debug_file_format::MAP)
    return name_column(symbol->name, kShortNameWidth) + "    $" + hex(symbol->address) + "     ";
  const ShortStr255 type = get_type_name(listed_type_code(*symbol, format));
  const ShortStr255 class_name = symbol_class_name(symbol->major_attribute, format);
  if (has_dwarf_conventions(format)) return dwarf_line(*symbol, type.view(), class_name.view());
  return ieee695_line(*symbol, type.view(), class_name.view());
}

}  // namespace kv::dbinfo

/*
 * Turns the steps of a symbol look-up into text for two outputs, the load log and the status line.
 * Lines go through both(), which takes one text per output, or same(), which sends one text to the
 * two; start(), symbol() and extended_type() also write directly where a line belongs to one
 * output. No state is kept here: the flags are read again at every call, so a trace may begin or
 * end in the middle of a look-up. With both flags off the calls write nothing.
 */
#include "symbol_expression_trace.h"

#include <cstdio>
#include <string>

#include "kv/dbinfo/debug_target_access.h"
#include "kv/dbinfo/per_core.h"
#include "kv/dbinfo/type_names.h"
#include "kv/host_services.h"
#include "kv/load/load_front_end.h"

namespace kv::command::trace {
namespace {

constexpr std::size_t kStarLineLength = 55;
constexpr std::size_t kBytesPerLine = 16;
// Storage kinds as found in major_attribute; symbol() switches on them, and a value not listed
// here ends in its default branch.
constexpr std::uint8_t kStackOffset = 1;
constexpr std::uint8_t kLivingRegister = 2;
constexpr std::uint8_t kStaticAddress = 3;
constexpr std::uint8_t kGlobalAddress = 8;
constexpr std::uint8_t kLockedRegister = 10;

bool to_status() { return dbinfo::get_symbol_lookup_trace(); }
// DEBUG1 and DEBUGINT turn this flag on.
bool to_log() { return dbinfo::get_load_dump_enabled(); }

// Upper-case hex, padded with zeros to at least the given digits. A larger value is not cut:
// hex(0x12345, 4) gives "12345", which is why callers mask 16-bit types with 0xFFFF first. A
// 32-bit value needs 8 digits, so the buffer holds the widths used here.
std::string hex(std::uint32_t value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, static_cast<unsigned>(value));
  return text;
}

// The two outputs are independent, and the log is written first. Callers build both texts before
// the flags are looked at, so costly text needs an active() check ahead of it.
void both(std::string_view log_text, std::string_view status_text) {
  if (to_log()) load::write_load_log_line(log_text);
  if (to_status()) write_status_line(status_text);
}

void same(std::string_view text) { both(text, text); }

std::string display_digits(dbinfo::Symbol_display_object_type display) {
  return hex(static_cast<std::uint32_t>(display), 2);
}

std::string type_name(std::uint32_t type) {
  return dbinfo::get_type_name(static_cast<std::uint16_t>(type)).str();
}

}  // namespace

bool active() { return to_log() || to_status(); }

void start(std::string_view expression) {
  if (!to_log()) return;
  load::write_load_log_line(std::string(kStarLineLength, '*'));
  load::write_load_log_line("Look up symbol : " + std::string(expression));
}

void primary(int dereferences, dbinfo::Symbol_display_object_type display, std::string_view name) {
  // Both forms print this unsigned value, so a count of -1 would show as 4294967295 in the log and
  // FFFFFFFF on the status line.
  const std::uint32_t count = static_cast<std::uint32_t>(dereferences);
  both("derefernce count = " + std::to_string(count), "derefernce count = " + hex(count, 8));
  same("Symbol is a (0:Variable,1:Pointer,2:Constant) = " + display_digits(display));
  same("primary symbol : " + std::string(name));
}

void not_found(std::string_view name) {
  const std::string text(name);
  // The status form puts the name's length in front of it: "abc" gives "Symbol(0003)abc".
  both("  ERROR - Symbol " + text + " not found",
       "  ERROR - Symbol(" + hex(static_cast<std::uint32_t>(text.size()), 4) + ")" + text + " not found");
}

// location_kind appears in the status heading alone; which address line follows depends on the
// record's major_attribute.
void symbol(const dbinfo::debug_symbol_record& symbol, std::uint8_t location_kind) {
  if (!active()) return;
  if (to_status()) write_status_line(symbol.name + " is of type $" + hex(location_kind, 2));
  const std::uint8_t storage = symbol.major_attribute;
  same("  base attr = " + hex(storage, 2) + " type = " + hex(symbol.type_number & 0xFFFFu, 4));
  const auto address = static_cast<std::uint32_t>(symbol.address);
  // Made from the field before the 32-bit cast, so the log keeps the field's own sign and width.
  // An offset of 16 reads "16" in the log and "00000010" on the status line.
  const std::string decimal = std::to_string(symbol.address);
  const std::string eight = hex(address, 8);
  switch (storage) {
    case kStackOffset:
      both("  Stack offset    = " + decimal, "  Stack offset    = " + eight);
      break;
    case kLivingRegister:
      both("  Living Register number = " + decimal, "  Living Register number = " + eight);
      break;
    case kLockedRegister: {
      const auto name = dbinfo::get_debug_register_name(address);
      // A register without a known name still gets the suffix, as "(Register )".
      const std::string suffix = "(Register " + (name ? name->str() : std::string()) + ")";
      both("  Locked Register number = " + decimal + suffix, "  Locked Register number = " + eight + suffix);
      break;
    }
    case kStaticAddress:
      same("  Static address  = " + eight);
      break;
    case kGlobalAddress:
      same("  Global address  = " + eight);
      break;
    default:
      same("  Not yet implemented");
  }
}

void secondary(std::string_view name) { same("  Secondary symbol = " + std::string(name)); }

void dereferencing() { both("  Dereferencing", "Dereferencing"); }

void pointer_read(std::uint32_t old_address, std::uint32_t new_address) {
  both("   Old Address = " + hex(old_address, 8) + " New Address = " + hex(new_address, 8),
       "   Old Address = $" + hex(old_address, 8) + " New Address = $" + hex(new_address, 8));
}

void structure_size(std::uint32_t size) {
  both("   siz = " + std::to_string(size), "   siz = " + hex(size, 8));
}

void structure_member(std::string_view name, std::uint32_t type, std::uint32_t offset) {
  same("    Sub = " + std::string(name));
  same("    typ = " + hex(type & 0xFFFFu, 4));
  same("    off = " + hex(offset, 8));
}

void invalid_symbol() { same("  ERROR - Invalid symbol ;"); }
void extended_symbol_type() { same("  ERROR - Extended symbol type;"); }

void success(std::uint32_t type, dbinfo::Symbol_display_object_type display) {
  // For SDPointer the result is the address of the symbol, so the marker goes before the type:
  // type 0x21 gives "final type = Address of : 0021".
  const bool address_of = display == dbinfo::Symbol_display_object_type::SDPointer;
  const std::string marker = address_of ? "Address of : " : "";
  same("final type = " + marker + hex(type & 0xFFFFu, 4));
  same("type string = " + marker + type_name(type));
}

void missing_type(std::uint32_t type) { same("ERROR - Missing type " + hex(type & 0xFFFFu, 4)); }

void extended_type(std::uint32_t from, std::uint32_t to, const dbinfo::debug_more_record* extension) {
  // Leaves before the byte dump is formatted when neither output is on.
  if (!active()) return;
  same("  Extended type for type " + hex(from & 0xFFFFu, 4) + " is " + hex(to & 0xFFFFu, 4));
  if (to_status()) write_status_line("More: ");
  // A null extension is allowed: the type line and the "More: " heading are already out, and no
  // bytes follow.
  if (extension == nullptr) return;
  const auto& bytes = extension->bytes;
  // Hex digits without gaps, 16 bytes a line: 20 bytes give a line of 32 digits and one of 8. An
  // empty record gives no line.
  for (std::size_t at = 0; at < bytes.size(); at += kBytesPerLine) {
    std::string line = "  ";
    for (std::size_t i = at; i < bytes.size() && i < at + kBytesPerLine; ++i) line += hex(bytes[i], 2);
    same(line);
  }
}

}  // namespace kv::command::trace

// The fixed-column listing line of a symbol, against golden text for every
// layout.
#include "kv/dbinfo/symbol_listing.h"

#include <gtest/gtest.h>

#include <string>

#include "kv/dbinfo/per_core.h"
#include "kv/testing/shared_sandbox.h"

namespace kv::dbinfo {
namespace {

// One symbol and its full expected line; the format belongs to the case because the layout depends
// on it.
struct Case {
  debug_file_format format;
  std::string name;
  std::uint8_t attribute;
  std::uint32_t type;
  std::uint32_t scope_start, scope_end;
  std::int32_t address;
  std::string line;
};

TEST(SymbolListing, EachFormatAndClassHasItsLayout) {
  kv::testing::SharedSandbox sandbox;
  debug_more_record values;
  values.byte_size = 4;
  // The listing prints the text of the type code, not the stored name: 0x301 has code 7 and shows
  // as "unsigned long", not "uint32_t". Type 0x999 is left without a record and shows as
  // "untyped".
  ASSERT_TRUE(PUT_DEBUG_TYPE_EXTENDED("uint32_t", 0x301, 7, values));
  ASSERT_TRUE(PUT_DEBUG_TYPE_EXTENDED("float", 0x302, 10, values));
  const auto elf = debug_file_format::ELFDWARF;
  const auto ieee = debug_file_format::IEEE695;
  // The wide layout gives the name 25 columns and cuts a long one to 22 characters plus \x04; the
  // narrow one gives it 17 and cuts to 12, so "reset_vector" just fits and "reset_handler" loses
  // its last letter. Trailing blanks do not make a name too long, as "short" shows. The blank
  // after \x04 also ends the hex escape, which would otherwise take in following hex digits.
  const Case cases[] = {
      {elf, "kvfw_counter", 8, 0x301, 0, 0xFFFFFFFF, 0x20000000,
       "kvfw_counter             $00000000   $FFFFFFFF   unsigned long         (Global Variable)   $20000000 "
       "     "},
      {debug_file_format::IMAGECRAFT, "main", 4, 0x999, 0x100, 0x1FF, 0x100,
       "main                     $00000100   $000001FF   untyped               (Function)     $00000100     "
       " "},
      {elf, "a_very_long_local_variable_name", 98, 0x302, 0x100, 0x1FF, -8,
       "a_very_long_local_vari\x04  $00000100   $000001FF   float                 (Local Stack Variable)"},
      {elf, "x", 2, 0x301, 0x10, 0x20, 4,
       "x                        $00000010   $00000020   unsigned long         (Register Variable)"},
      {elf, "short                    ", 99, 3, 0, 0xFF, 0,
       "short                    $00000000   $000000FF   unsigned char         (Local Variable)"},
      {debug_file_format::MAP, "reset_vector", 8, 0x301, 0, 0, 0x1234, "reset_vector     $00001234     "},
      {debug_file_format::MAP, "reset_handler", 8, 0x301, 0, 0, 0x1234, "reset_handle\x04    $00001234     "},
      {ieee, "local", 1, 16, 0, 0, -4, "local                    STK FRM - -4   int  (Automatic Variable)"},
      {ieee, "in_r4", 10, 0x10013, 0, 0, 4,
       "in_r4                    Reg Unknown char  (Locked Register Variable)"},
      {ieee, "g_value", 8, 3, 0, 0, 0x1234,
       "g_value          $00001234     unsigned char    (Global Variable)"},
      {debug_file_format::INTELHEX, "label", 77, 0, 0, 0, 0x10,
       "label            $00000010     untyped    (Warning - Unsupported Attribute)"},
  };
  for (const Case& c : cases) {
    // format_symbol_line takes no format argument and uses this shared setting, so it must be set
    // before the call.
    set_debug_file_format(c.format);
    debug_symbol_record symbol;
    symbol.name = c.name;
    symbol.major_attribute = c.attribute;
    symbol.type_number = c.type;
    symbol.scope_start = c.scope_start;
    symbol.scope_end = c.scope_end;
    symbol.address = c.address;
    EXPECT_EQ(format_symbol_line(&symbol), c.line) << c.name;
  }
  // A null symbol gives an empty line, not a failure.
  EXPECT_EQ(format_symbol_line(nullptr), "");
}

}  // namespace
}  // namespace kv::dbinfo

// A small IEEE-695 writer for test input: numbers (one byte below 0x80, else
// 0x80 plus a count and the bytes, most significant first), expressions in
// parentheses, names with their count, the record bytes, and a whole module
// whose header points at the parts it was given. Written from the format, not
// with the reader's code.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "record_writer.h"

namespace kv::load::testing::ieee695 {

Bytes number(std::uint32_t value);
// A number as 0x80 plus exactly `count` bytes (0 to 4).
Bytes wide_number(std::uint32_t value, std::uint8_t count);
// "(" first, the rest ... ")".
Bytes expression(std::initializer_list<std::uint32_t> numbers);
Bytes name(std::string_view text);
std::uint8_t letter(char c);
Bytes join(std::initializer_list<Bytes> parts);

// Records; numbers are given as values and encoded with `number`.
Bytes asp(std::uint32_t section, std::uint32_t address);
Bytes asg(std::uint32_t address);
Bytes asn(std::uint32_t symbol, std::uint32_t value);
Bytes asi(std::uint32_t symbol, std::uint32_t value);
Bytes sb(std::uint32_t section);
// One LD record with a segment per entry (each at most 127 bytes).
Bytes ld(std::initializer_list<Bytes> segments);
Bytes re(std::uint32_t count);
Bytes nn(std::uint32_t index, std::string_view text);
Bytes ni(std::uint32_t index, std::string_view text);
// TY index N name-index code, then the extension bytes as given.
Bytes ty(std::uint32_t index, std::uint32_t code, const Bytes& extension);
Bytes atn(std::uint32_t symbol, std::uint32_t type, std::uint32_t attribute,
          std::initializer_list<std::uint32_t> values = {});
Bytes ati(std::uint32_t symbol, std::uint32_t type, std::uint32_t attribute);
// BB type length name, then the numbers.
Bytes bb(std::uint32_t type, std::string_view block_name, std::initializer_list<std::uint32_t> numbers = {},
         std::uint32_t length = 0);
Bytes be();
Bytes be(std::uint32_t end_address);

// The object format attribute of the address-descriptor extension part.
Bytes object_format(std::uint32_t format);

struct Module {
  Bytes extension_part = object_format(1);
  Bytes external_part;
  Bytes debug_part;
  Bytes data_part;
  // MB, AD with 8 bits per unit, ASW0 to ASW7 (a part left empty gets 0),
  // the parts (the debug part last), ME.
  Bytes file() const;
};

// A demo program at `base`: 64 bytes of code in two LD records (the second
// repeated once by an RE), a type, a module block with the global "counter",
// the function "main" with its local "sum" and a nested block with "inner",
// the lines of "demo.c", and the public name "entry".
Module demo_module(std::uint32_t base);
// The bytes the demo's data part puts at `base`.
Bytes demo_image();

}  // namespace kv::load::testing::ieee695

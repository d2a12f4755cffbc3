/*
 * Builds IEEE-695 object modules byte by byte for the reader's tests. Small functions each return
 * the bytes of one record, join strings them into parts, and Module::file puts the parts behind a
 * header whose pointers it works out from their sizes. Nothing checks that records make sense
 * together, so tests can build broken files with the same functions. The demo module and its image
 * are a matching pair: what one encodes the other lists as plain bytes.
 */
#include "ieee695_writer.h"

#include <algorithm>
#include <array>

namespace kv::load::testing::ieee695 {
namespace {

constexpr std::uint8_t kLoadData = 0xED;

Bytes numbers(std::initializer_list<std::uint32_t> values) {
  Bytes out;
  for (std::uint32_t v : values) {
    const Bytes n = number(v);
    out.insert(out.end(), n.begin(), n.end());
  }
  return out;
}

Bytes assignment(char which, std::uint32_t first, std::uint32_t second) {
  return join({{0xE2, letter(which)}, number(first), number(second)});
}

}  // namespace

// Uses the shortest form: 0x7F is the byte 7F, 0x80 becomes 81 80, and 0x1234 becomes 82 12 34.
// The count stops at 4, because a shift by 32 bits is undefined for this type.
Bytes number(std::uint32_t value) {
  if (value < 0x80) return {static_cast<std::uint8_t>(value)};
  std::uint8_t count = 1;
  while (count < 4 && (value >> (8 * count)) != 0) ++count;
  return wide_number(value, count);
}

// Highest byte first, and leading zeros are kept: the value 1 with count 4 is 84 00 00 00 01. The
// count must not be above 4, for the same reason as in number().
Bytes wide_number(std::uint32_t value, std::uint8_t count) {
  Bytes out{static_cast<std::uint8_t>(0x80 + count)};
  for (int i = count - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  return out;
}

Bytes expression(std::initializer_list<std::uint32_t> values) {
  return join({{0xBE}, numbers(values), {0xBF}});
}

// The length goes into one byte, so the text may have at most 255 characters.
Bytes name(std::string_view text) {
  Bytes out(text.size() + 1);
  out[0] = static_cast<std::uint8_t>(text.size());
  std::copy(text.begin(), text.end(), out.begin() + 1);
  return out;
}

// Meant for capital letters: A is C1, and P, fifteen further on, is D0.
std::uint8_t letter(char c) { return static_cast<std::uint8_t>(0xC1 + (c - 'A')); }

Bytes join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

Bytes asp(std::uint32_t section, std::uint32_t address) { return assignment('P', section, address); }
Bytes asg(std::uint32_t address) { return join({{0xE2, letter('G')}, number(address)}); }
Bytes asn(std::uint32_t symbol, std::uint32_t value) { return assignment('N', symbol, value); }
Bytes asi(std::uint32_t symbol, std::uint32_t value) { return assignment('I', symbol, value); }
Bytes sb(std::uint32_t section) { return join({{0xE5}, number(section)}); }

// Segments follow each other behind a single record byte, each with its size in front. The size is
// written as a bare byte, which is a plain number only below 0x80, so segments should stay under
// 128 bytes.
Bytes ld(std::initializer_list<Bytes> segments) {
  Bytes out{kLoadData};
  for (const Bytes& s : segments) {
    out.push_back(static_cast<std::uint8_t>(s.size()));
    out.insert(out.end(), s.begin(), s.end());
  }
  return out;
}

Bytes re(std::uint32_t count) { return join({{0xF7}, number(count)}); }
Bytes nn(std::uint32_t index, std::string_view text) { return join({{0xF0}, number(index), name(text)}); }
Bytes ni(std::uint32_t index, std::string_view text) { return join({{0xE8}, number(index), name(text)}); }

// The extension is appended as it is, so a test can pass bytes that are cut short or too long.
Bytes ty(std::uint32_t index, std::uint32_t code, const Bytes& extension) {
  return join({{0xF2}, number(index), {letter('N')}, number(0), number(code), extension});
}

Bytes atn(std::uint32_t symbol, std::uint32_t type, std::uint32_t attribute,
          std::initializer_list<std::uint32_t> values) {
  return join({{0xF1, letter('N')}, numbers({symbol, type, attribute}), numbers(values)});
}

Bytes ati(std::uint32_t symbol, std::uint32_t type, std::uint32_t attribute) {
  return join({{0xF1, letter('I')}, numbers({symbol, type, attribute})});
}

// The length is written as given and not worked out from the contents, which lets a test state a
// wrong one.
Bytes bb(std::uint32_t type, std::string_view block_name, std::initializer_list<std::uint32_t> values,
         std::uint32_t length) {
  return join({{0xF8}, number(type), number(length), name(block_name), numbers(values)});
}

Bytes be() { return {0xF9}; }
Bytes be(std::uint32_t end_address) { return join({{0xF9}, number(end_address)}); }

Bytes object_format(std::uint32_t format) { return atn(0, 0, 38, {format}); }

Bytes Module::file() const {
  const Bytes start = join({{0xE0}, name("ARM"), name("demo"), {0xEC}, number(8), number(1), {letter('L')}});
  // Pointers as four-byte numbers, so that the header's size does not depend on them.
  constexpr std::size_t kPointerRecord = 2 + 1 + 5;
  // The start takes 14 bytes and the eight pointer records 64, so the first part begins at offset
  // 78.
  std::uint32_t offset = static_cast<std::uint32_t>(start.size() + 8 * kPointerRecord);
  std::array<std::uint32_t, 8> pointers{};
  Bytes parts;
  for (auto [index, part] : {std::pair{0, &extension_part}, std::pair{3, &external_part},
                             std::pair{5, &data_part}, std::pair{4, &debug_part}}) {
    // The extension and data parts get a pointer even when they are empty; the others keep 0,
    // which stands for a missing part. The debug part is written after the data part although its
    // pointer number is lower.
    if (part->empty() && index != 0 && index != 5) continue;
    pointers[static_cast<std::size_t>(index)] = offset + static_cast<std::uint32_t>(parts.size());
    parts.insert(parts.end(), part->begin(), part->end());
  }
  Bytes out = start;
  for (std::uint32_t i = 0; i < 8; ++i) {
    const Bytes w = join({{0xE2, letter('W'), static_cast<std::uint8_t>(i)}, wide_number(pointers[i], 4)});
    out.insert(out.end(), w.begin(), w.end());
  }
  out.insert(out.end(), parts.begin(), parts.end());
  out.push_back(0xE1);
  return out;
}

// Must match the data part of demo_module: 32 bytes, then the 16 that its RE 1 stores twice, 64 in
// all.
Bytes demo_image() {
  Bytes image = pattern(32, 3);
  const Bytes repeated = pattern(16, 9);
  image.insert(image.end(), repeated.begin(), repeated.end());
  image.insert(image.end(), repeated.begin(), repeated.end());
  return image;
}

Module demo_module(std::uint32_t base) {
  Module m;
  // The first block covers base to base + 0x1F, and the repeated one starts at base + 0x20 and
  // again at base + 0x30. The ASG record comes last, since it ends the object data.
  m.data_part = join({asp(1, base), ld({pattern(32, 3)}), re(1), ld({pattern(16, 9)}), asg(base + 1)});
  // The scopes are nested: main runs from base + 0x10 to base + 0x2F, and loop inside it from base
  // + 0x18 to base + 0x1F. The three lines of demo.c lie in main's range.
  m.debug_part = join({
      bb(1, "types"),
      nn(0, "word_pair"),
      ty(0x100, 'Z', {0x82, 0x01, 0x00, 0x02}),
      be(),
      bb(3, "demo"),
      nn(1, "counter"),
      atn(1, 7, 8),
      asn(1, base + 0x100),
      bb(4, "main", {16, 0x100, base + 0x10}),
      nn(2, "sum"),
      atn(2, 7, 1, {8}),
      bb(6, "loop", {0, 0, base + 0x18}),
      nn(3, "inner"),
      atn(3, 4, 2, {5}),
      be(base + 0x1F),
      be(base + 0x2F),
      be(),
      bb(5, "demo.c"),
      atn(0, 0, 7, {10, 1}),
      asn(0, base + 0x10),
      atn(0, 0, 7, {11, 5}),
      asn(0, base + 0x18),
      atn(0, 0, 7, {14, 1}),
      asn(0, base + 0x20),
      be(),
  });
  m.external_part = join({ni(1, "entry"), ati(1, 0, 8), asi(1, base)});
  return m;
}

}  // namespace kv::load::testing::ieee695

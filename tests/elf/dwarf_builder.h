// Hand-assembled DWARF sections for the reader's tests: the bytes a
// producer would write, spelled out field by field, so that forms and
// headers no compiler writes can be had.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "elf_writer.h"

namespace kv::elf::testing {

class DwarfBytes {
 public:
  explicit DwarfBytes(bool big_endian = false) : big_endian_(big_endian) {}

  DwarfBytes& u8(std::uint64_t v) { return fixed(v, 1); }
  DwarfBytes& u16(std::uint64_t v) { return fixed(v, 2); }
  DwarfBytes& u32(std::uint64_t v) { return fixed(v, 4); }
  DwarfBytes& u64(std::uint64_t v) { return fixed(v, 8); }
  DwarfBytes& fixed(std::uint64_t v, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) {
      const std::size_t shift = 8 * (big_endian_ ? width - 1 - i : i);
      bytes_.push_back(static_cast<std::uint8_t>(v >> shift));
    }
    return *this;
  }
  DwarfBytes& uleb(std::uint64_t v) {
    do {
      const std::uint8_t group = v & 0x7F;
      v >>= 7;
      bytes_.push_back(static_cast<std::uint8_t>(group | (v != 0 ? 0x80 : 0)));
    } while (v != 0);
    return *this;
  }
  DwarfBytes& sleb(std::int64_t v) {
    for (bool more = true; more;) {
      const std::uint8_t group = v & 0x7F;
      v >>= 7;
      more = !((v == 0 && (group & 0x40) == 0) || (v == -1 && (group & 0x40) != 0));
      bytes_.push_back(static_cast<std::uint8_t>(group | (more ? 0x80 : 0)));
    }
    return *this;
  }
  DwarfBytes& str(std::string_view text) {
    bytes_.insert(bytes_.end(), text.begin(), text.end());
    bytes_.push_back(0);
    return *this;
  }
  DwarfBytes& raw(const Bytes& more) {
    bytes_.insert(bytes_.end(), more.begin(), more.end());
    return *this;
  }
  // A 32-bit DWARF unit: its initial length, then `body`.
  DwarfBytes& unit32(const DwarfBytes& body) { return u32(body.size()).raw(body.bytes()); }
  // A 64-bit DWARF unit.
  DwarfBytes& unit64(const DwarfBytes& body) { return u32(0xFFFFFFFF).u64(body.size()).raw(body.bytes()); }

  const Bytes& bytes() const { return bytes_; }
  std::size_t size() const { return bytes_.size(); }

 private:
  bool big_endian_;
  Bytes bytes_;
};

// A debug section (not allocated) with these bytes.
inline SectionPlan debug_section(std::string name, const DwarfBytes& bytes, std::uint32_t addr = 0) {
  return SectionPlan{std::move(name), 1, 0, addr, bytes.bytes()};
}

// An executable with one small segment and the given sections.
inline ElfPlan elf_with(std::vector<SectionPlan> sections, bool big_endian = false) {
  ElfPlan plan;
  plan.big_endian = big_endian;
  plan.segments.push_back({0x1000, 0x1000, pattern(16)});
  plan.sections = std::move(sections);
  return plan;
}

}  // namespace kv::elf::testing

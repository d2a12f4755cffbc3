// One hand-assembled DWARF unit for the type tests: abbreviations declared
// as they are needed, entries appended with their offsets returned, so that
// references (DW_FORM_ref4, unit-relative in the one unit at offset 0) can
// name them.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "dwarf_builder.h"
#include "kv/elf/dwarf_constants.h"

namespace kv::elf::testing {

namespace tag {
inline constexpr std::uint16_t array = 0x01, class_type = 0x02, enumeration = 0x04, member = 0x0d,
                               pointer = 0x0f, structure = 0x13, subroutine = 0x15, typedef_ = 0x16,
                               union_ = 0x17, subrange = 0x21, base = 0x24, const_ = 0x26, enumerator = 0x28,
                               variable = 0x34, volatile_ = 0x35, namespace_ = 0x39, parameter = 0x05,
                               lexical_block = 0x0b, inlined = 0x1d, subprogram = 0x2e;
}
namespace at {
inline constexpr std::uint16_t name = 0x03, byte_size = 0x0b, const_value = 0x1c, upper_bound = 0x2f,
                               count = 0x37, member_location = 0x38, encoding = 0x3e, type = 0x49,
                               location = 0x02, low_pc = 0x11, high_pc = 0x12, start_scope = 0x2c,
                               external = 0x3f, frame_base = 0x40, declaration = 0x3c, inline_ = 0x20,
                               abstract_origin = 0x31, specification = 0x47, bit_size = 0x0d,
                               bit_offset = 0x0c, data_bit_offset = 0x6b, ranges = 0x55;
}

class TypeUnit {
 public:
  using Attributes = std::vector<std::pair<std::uint16_t, std::uint16_t>>;

  explicit TypeUnit(std::uint16_t version = 4, std::uint8_t address_size = 4)
      : TypeUnit(
            {{at::name, DW_FORM_string}}, [](DwarfBytes& b) { b.str("t.c"); }, version, address_size) {}
  // A compile-unit entry of these attributes.
  TypeUnit(const Attributes& unit_attributes, const std::function<void(DwarfBytes&)>& unit_values,
           std::uint16_t version = 4, std::uint8_t address_size = 4) {
    body_.u16(version).u32(0).u8(address_size);
    entry(declare(DW_TAG_compile_unit, true, unit_attributes), unit_values);
  }

  std::uint32_t declare(std::uint16_t tag, bool children, const Attributes& attributes) {
    const std::uint32_t code = ++codes_;
    abbrev_.uleb(code).uleb(tag).u8(children ? 1 : 0);
    for (const auto& [name, form] : attributes) abbrev_.uleb(name).uleb(form);
    abbrev_.uleb(0).uleb(0);
    return code;
  }
  // The entry's offset; `values` writes its attribute values.
  std::uint32_t entry(std::uint32_t code, const std::function<void(DwarfBytes&)>& values = {}) {
    const std::uint32_t offset = next_offset();
    body_.uleb(code);
    if (values) values(body_);
    return offset;
  }
  void end_children() { body_.u8(0); }
  std::uint32_t next_offset() const { return static_cast<std::uint32_t>(4 + body_.size()); }

  // The unit's sections and `more` (".debug_loc", allocated sections).
  ElfPlan elf(std::vector<SectionPlan> more = {}) const {
    DwarfBytes abbrev = abbrev_;
    abbrev.uleb(0);
    DwarfBytes body = body_;
    body.u8(0);  // closes the compile unit
    DwarfBytes info;
    info.unit32(body);
    more.insert(more.begin(), {debug_section(".debug_abbrev", abbrev), debug_section(".debug_info", info)});
    return elf_with(std::move(more));
  }

 private:
  std::uint32_t codes_ = 0;
  DwarfBytes abbrev_;
  DwarfBytes body_;
};

}  // namespace kv::elf::testing

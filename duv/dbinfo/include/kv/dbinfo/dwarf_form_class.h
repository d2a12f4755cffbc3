// The classes of DWARF attribute forms, as version 4 groups them: the ELF and
// DWARF reader decides by the class how to read an attribute's value.
#pragma once

#include <cstdint>

namespace kv::dbinfo {

enum FORM_class_type : std::uint8_t {
  FORM_class_address = 0,
  FORM_class_block = 1,
  FORM_class_constant = 2,
  FORM_class_string = 3,
  FORM_class_flag = 4,
  FORM_class_reference = 5,
  FORM_class_indirect = 6,
  FORM_class_sec_offset = 7,
  FORM_class_exprloc = 8,
  FORM_class_unknown = 9,
};

// FORM_class_unknown for every code that DWARF 4 does not define (0, 0x02, 0x1A up).
FORM_class_type get_dwarf_form_class(std::uint32_t form);

}  // namespace kv::dbinfo

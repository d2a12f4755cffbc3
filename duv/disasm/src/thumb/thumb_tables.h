#pragma once

#include <array>
#include <string_view>

namespace kv::disasm::thumb {

// Condition names by the 4-bit field; AL is named, 15 is empty.
extern const std::array<std::string_view, 16> thumb_condition_names;
// Names of the special registers by the SYSm field of MSR and MRS.
extern const std::array<std::string_view, 21> special_register_names;
// IT suffixes by the index the mask pattern selects; entry 0 is unused.
extern const std::array<std::string_view, 16> it_mask_suffixes;

}  // namespace kv::disasm::thumb

#include "kv/dbinfo/dwarf_form_class.h"

#include <array>

namespace kv::dbinfo {
namespace {

constexpr FORM_class_type A = FORM_class_address;
constexpr FORM_class_type B = FORM_class_block;
constexpr FORM_class_type C = FORM_class_constant;
constexpr FORM_class_type S = FORM_class_string;
constexpr FORM_class_type F = FORM_class_flag;
constexpr FORM_class_type R = FORM_class_reference;
constexpr FORM_class_type I = FORM_class_indirect;
constexpr FORM_class_type O = FORM_class_sec_offset;
constexpr FORM_class_type E = FORM_class_exprloc;
constexpr FORM_class_type U = FORM_class_unknown;

// DW_FORM_* codes 0x00 to 0x20 (0x02 was never assigned; 0x1A to 0x1F are not DWARF 4's).
constexpr std::array<FORM_class_type, 0x21> kClassOfForm = {
    U, A, U, B, B, C, C, C, S, B, B, C, F, C, S, C,  // 0x00 .. 0x0F
    R, R, R, R, R, R, I, O, E, F, U, U, U, U, U, U,  // 0x10 .. 0x1F
    R,                                               // 0x20 ref_sig8
};

}  // namespace

FORM_class_type get_dwarf_form_class(std::uint32_t form) {
  return form < kClassOfForm.size() ? kClassOfForm[form] : FORM_class_unknown;
}

}  // namespace kv::dbinfo

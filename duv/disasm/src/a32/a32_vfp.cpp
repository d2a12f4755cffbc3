#include <array>

#include "a32_groups.h"

namespace kv::disasm {

namespace {

constexpr std::uint32_t sp_register = 13;
constexpr std::uint32_t extension_register_count = 32;

bool is_single_precision() { return field(11, 8) == 0b1010; }

// S(V*2+x) and D(x*16+V) for a 4-bit field V and its extra bit x.
std::uint32_t single_number(std::uint32_t v, std::uint32_t x) { return (v << 1) | x; }
std::uint32_t double_number(std::uint32_t v, std::uint32_t x) { return (x << 4) | v; }

std::uint32_t first_transfer_register() {
  return is_single_precision() ? single_number(field(15, 12), field(22, 22))
                               : double_number(field(15, 12), field(22, 22));
}

std::string_view extension_register(std::uint32_t number) {
  const auto& names = is_single_precision() ? single_register_names : double_register_names;
  return names[number % extension_register_count];
}

// Multiple transfers name imm8 singles or imm8/2 doubles; a list running past
// the last register names none that exists.
bool register_list(DisasmText& list) {
  const std::uint32_t first = first_transfer_register();
  const std::uint32_t count = is_single_precision() ? field(7, 0) : field(7, 0) / 2;
  if (first + count > extension_register_count) return false;
  list = "{";
  for (std::uint32_t i = 0; i < count; ++i) {
    if (i != 0) list += ',';
    list += extension_register(first + i);
  }
  list += '}';
  return true;
}

void multiple_transfer_text(std::string_view mode, bool stack_form, std::string_view stack_mnemonic) {
  DisasmText& text = a32_text();
  DisasmText list;
  if (!register_list(list)) {
    text = "UNPREDICTABLE";
    return;
  }
  if (stack_form) {
    text = DisasmText(stack_mnemonic) + list.view();
    return;
  }
  text = DisasmText(bit(20) ? "VLDM" : "VSTM") + mode + " " + reg(field(19, 16)) + writeback_mark() + "," +
         list.view();
}

std::string_view system_register_name(std::uint32_t number) {
  switch (number) {
    case 0b0000:
      return "FPSID";
    case 0b0001:
      return "FPSCR";
    case 0b0110:
      return "MVFR1";
    case 0b0111:
      return "MVFR0";
    case 0b1000:
      return "FPEXC";
    case 0b1001:
      return "FPINST";
    case 0b1010:
      return "FPINST2";
    default:
      return "";
  }
}

// MVFR0 and MVFR1 are read-only: a VMSR to them is UNPREDICTABLE. A write to
// FPSID is ignored, so that VMSR stays a valid instruction.
bool is_feature_register(std::uint32_t number) { return number == 0b0110 || number == 0b0111; }

// ".8", ".16" or ".32" (reads name the sign: ".S8", ".U16") and the lane.
struct Scalar {
  std::string_view size;
  std::uint32_t index;
};

Scalar scalar_of_transfer(bool read) {
  const std::uint32_t opc1 = field(22, 21);
  const std::uint32_t opc2 = field(6, 5);
  const bool is_unsigned = bit(23);
  if (opc1 & 0b10) return {read ? (is_unsigned ? ".U8" : ".S8") : ".8", ((opc1 & 1u) << 2) | opc2};
  if (opc2 & 0b01) return {read ? (is_unsigned ? ".U16" : ".S16") : ".16", ((opc1 & 1u) << 1) | (opc2 >> 1)};
  return {".32", opc1 & 1u};
}

DisasmText scalar_register_text(std::uint32_t index) {
  const std::uint32_t d = double_number(field(19, 16), field(7, 7));
  return DisasmText(double_register_names[d]) + "[" + hex_byte(index).view() + "]";
}

void duplicate_text() {
  if (bit(6)) return;
  const std::string_view size = bit(22) ? "8" : (bit(5) ? "16" : "32");
  const std::uint32_t d = double_number(field(19, 16), field(7, 7));
  const std::string_view vector = bit(21) ? quad_register_names[d >> 1] : double_register_names[d];
  a32_text() = DisasmText("VDUP.") + size + " " + vector + "," + reg(field(15, 12));
}

}  // namespace

void decode_vfp_load_store() {
  const std::uint32_t rn = field(19, 16);
  const bool load = bit(20);
  DisasmText& text = a32_text();
  switch (field(24, 23) << 1 | field(21, 21)) {
    case 0b010:
      return multiple_transfer_text("IA", false, "");
    case 0b011:
      return multiple_transfer_text("IA", load && rn == sp_register, "VPOP ");
    case 0b101:
      return multiple_transfer_text("DB", !load && rn == sp_register, "VPUSH ");
    case 0b100:
    case 0b110:
      text = DisasmText(load ? "VLDR " : "VSTR ") + extension_register(first_transfer_register()) + "," +
             coprocessor_address_text().view();
      return;
    default:
      return;
  }
}

void decode_vfp_64bit_transfer() {
  const std::uint32_t rt = field(15, 12);
  const std::uint32_t rt2 = field(19, 16);
  const bool to_core = bit(20);
  DisasmText& text = a32_text();
  const DisasmText core = register_operands({rt, rt2});
  DisasmText extension;
  if (bit(8)) {
    extension = double_register_names[double_number(field(3, 0), field(5, 5))];
  } else {
    const std::uint32_t m = single_number(field(3, 0), field(5, 5));
    if (m + 1 >= extension_register_count) {
      text = "UNPREDICTABLE";
      return;
    }
    extension = DisasmText(single_register_names[m]) + "," + single_register_names[m + 1];
  }
  text = to_core ? DisasmText("VMOV ") + core.view() + "," + extension.view()
                 : DisasmText("VMOV ") + extension.view() + "," + core.view();
}

void decode_vfp_short_transfer() {
  const std::uint32_t a = field(23, 21);
  const bool to_core = bit(20);
  const std::string_view rt = reg(field(15, 12));
  DisasmText& text = a32_text();
  if (!bit(8)) {
    if (a == 0b000) {
      const std::string_view s = single_register_names[single_number(field(19, 16), field(7, 7))];
      text = to_core ? DisasmText("VMOV ") + rt + "," + s : DisasmText("VMOV ") + s + "," + rt;
      return;
    }
    const std::uint32_t reg_field = field(19, 16);
    const std::string_view system_register = system_register_name(reg_field);
    if (a != 0b111 || system_register.empty()) return;
    if (to_core) {
      text = DisasmText("VMRS ") + rt + "," + system_register;
    } else if (is_feature_register(reg_field)) {
      text = "UNPREDICTABLE";
    } else {
      text = DisasmText("VMSR ") + system_register + "," + rt;
    }
    return;
  }
  if (!to_core && (a & 0b100)) return duplicate_text();
  const Scalar scalar = scalar_of_transfer(to_core);
  const DisasmText element = scalar_register_text(scalar.index);
  text = DisasmText("VMOV") + scalar.size + " ";
  text += to_core ? DisasmText(rt) + "," + element.view() : element + "," + rt;
}

}  // namespace kv::disasm

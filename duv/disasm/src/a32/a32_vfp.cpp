/*
 * Turns A32 words for VFP loads, stores and register moves into text. Each public decoder picks a
 * form from bits of the word, gathers operands through the file-local helpers and returns a
 * DecodeStatus. Encodings with no form give undefined; lists or pairs that run off the register
 * bank, and writes to the feature registers, give unpredictable, all before the caller's text is
 * changed. The instruction is only read, so the decoders share no state of their own.
 */
#include <array>

#include "a32_instruction.h"

namespace kv::disasm {

namespace {

constexpr std::uint32_t sp_register = 13;
constexpr std::uint32_t extension_register_count = 32;

// Bits 11..8 are the coprocessor number: 10 selects singles, and any other value is handled as
// doubles.
bool is_single_precision(const A32Instruction& in) { return in.field(11, 8) == 0b1010; }

// S(V*2+x) and D(x*16+V) for a 4-bit field V and its extra bit x.
std::uint32_t single_number(std::uint32_t v, std::uint32_t x) { return (v << 1) | x; }
// With v = 3 and x = 1 this gives 16 + 3 = D19, where single_number gives 2 * 3 + 1 = S7.
std::uint32_t double_number(std::uint32_t v, std::uint32_t x) { return (x << 4) | v; }

std::uint32_t first_transfer_register(const A32Instruction& in) {
  return is_single_precision(in) ? single_number(in.field(15, 12), in.field(22, 22))
                                 : double_number(in.field(15, 12), in.field(22, 22));
}

std::string_view extension_register(const A32Instruction& in, std::uint32_t number) {
  const auto& names = is_single_precision(in) ? single_register_names : double_register_names;
  // The modulo keeps the index inside the 32-entry tables for any number passed in. register_list
  // refuses overlong lists first, so its names do not wrap round.
  return names[number % extension_register_count];
}

// Multiple transfers name imm8 singles or imm8/2 doubles; a list running past
// the last register names none that exists.
bool register_list(const A32Instruction& in, DisasmText& list) {
  const std::uint32_t first = first_transfer_register(in);
  // imm8 counts words and a double takes two, so an odd value rounds down: 5 names two doubles,
  // just as 4 does.
  const std::uint32_t count = is_single_precision(in) ? in.field(7, 0) : in.field(7, 0) / 2;
  // Tested before list is touched. D30 with imm8 = 4 gives 30 + 2 = 32 and passes; S30 with imm8 =
  // 3 gives 33 and is refused.
  if (first + count > extension_register_count) return false;
  list = "{";
  for (std::uint32_t i = 0; i < count; ++i) {
    if (i != 0) list += ',';
    list += extension_register(in, first + i);
  }
  list += '}';
  return true;
}

// The list is built first because an impossible one makes the instruction unpredictable under
// either mnemonic. The stack form drops mode, base and writeback mark, since VPUSH and VPOP
// already imply SP with writeback.
DecodeStatus multiple_transfer_text(const A32Instruction& in, std::string_view mode, bool stack_form,
                                    std::string_view stack_mnemonic, DisasmText& text) {
  DisasmText list;
  if (!register_list(in, list)) return DecodeStatus::unpredictable;
  if (stack_form) return decoded_as(text, DisasmText(stack_mnemonic) + list.view());
  return decoded_as(text, DisasmText(in.bit(20) ? "VLDM" : "VSTM") + mode + " " + reg(in.field(19, 16)) +
                              in.writeback_mark() + "," + list.view());
}

// An empty result means the number has no name here; system_register_move relies on that to report
// undefined.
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

Scalar scalar_of_transfer(const A32Instruction& in, bool read) {
  const std::uint32_t opc1 = in.field(22, 21);
  const std::uint32_t opc2 = in.field(6, 5);
  const bool is_unsigned = in.bit(23);
  // The 8-bit test must come first, because in that form the low bit of opc2 belongs to the lane
  // index and is not a size marker. With opc1 = 0b11 and opc2 = 0b10 the lane is (1 << 2) | 2 = 6.
  if (opc1 & 0b10) return {read ? (is_unsigned ? ".U8" : ".S8") : ".8", ((opc1 & 1u) << 2) | opc2};
  if (opc2 & 0b01) return {read ? (is_unsigned ? ".U16" : ".S16") : ".16", ((opc1 & 1u) << 1) | (opc2 >> 1)};
  return {".32", opc1 & 1u};
}

DisasmText scalar_register_text(const A32Instruction& in, std::uint32_t index) {
  const std::uint32_t d = double_number(in.field(19, 16), in.field(7, 7));
  return DisasmText(double_register_names[d]) + "[" + hex_byte(index).view() + "]";
}

DecodeStatus duplicate_text(const A32Instruction& in, DisasmText& text) {
  if (in.bit(6)) return DecodeStatus::undefined;
  const std::string_view size = in.bit(22) ? "8" : (in.bit(5) ? "16" : "32");
  const std::uint32_t d = double_number(in.field(19, 16), in.field(7, 7));
  // A quad register overlays two doubles, so D6 is shown as Q3.
  const std::string_view vector = in.bit(21) ? quad_register_names[d >> 1] : double_register_names[d];
  return decoded_as(text, DisasmText("VDUP.") + size + " " + vector + "," + reg(in.field(15, 12)));
}

DecodeStatus system_register_move(const A32Instruction& in, DisasmText& text) {
  const std::uint32_t number = in.field(19, 16);
  const std::string_view system_register = system_register_name(number);
  const std::string_view rt = reg(in.field(15, 12));
  if (system_register.empty()) return DecodeStatus::undefined;
  if (in.bit(20)) return decoded_as(text, DisasmText("VMRS ") + rt + "," + system_register);
  // Reached for writes only, since the read form has returned above; reading a feature register is
  // valid.
  if (is_feature_register(number)) return DecodeStatus::unpredictable;
  return decoded_as(text, DisasmText("VMSR ") + system_register + "," + rt);
}

}  // namespace

DecodeStatus decode_vfp_load_store(const A32Instruction& in, DisasmText& text) {
  const std::uint32_t rn = in.field(19, 16);
  const bool load = in.bit(20);
  // The key is P, U and W from bits 24, 23 and 21. Multiple transfers go up from the base with
  // 0b01x and down with 0b101, while P set and W clear is a single transfer at an offset.
  switch (in.field(24, 23) << 1 | in.field(21, 21)) {
    case 0b010:
      return multiple_transfer_text(in, "IA", false, "", text);
    case 0b011:
      // Only the writeback form can be a VPOP; a load from SP without writeback stays VLDMIA.
      return multiple_transfer_text(in, "IA", load && rn == sp_register, "VPOP ", text);
    case 0b101:
      return multiple_transfer_text(in, "DB", !load && rn == sp_register, "VPUSH ", text);
    case 0b100:
    case 0b110:
      return decoded_as(text, DisasmText(load ? "VLDR " : "VSTR ") +
                                  extension_register(in, first_transfer_register(in)) + "," +
                                  coprocessor_address_text(in).view());
    default:
      return DecodeStatus::undefined;
  }
}

DecodeStatus decode_vfp_64bit_transfer(const A32Instruction& in, DisasmText& text) {
  const std::uint32_t rt = in.field(15, 12);
  const std::uint32_t rt2 = in.field(19, 16);
  const bool to_core = in.bit(20);
  const DisasmText core = register_operands({rt, rt2});
  DisasmText extension;
  if (in.bit(8)) {
    extension = double_register_names[double_number(in.field(3, 0), in.field(5, 5))];
  } else {
    const std::uint32_t m = single_number(in.field(3, 0), in.field(5, 5));
    // The pair is two consecutive singles, so S31 has no partner. The test also keeps m + 1 inside
    // the name table.
    if (m + 1 >= extension_register_count) return DecodeStatus::unpredictable;
    extension = DisasmText(single_register_names[m]) + "," + single_register_names[m + 1];
  }
  // Bit 20 gives the direction, and the destination is written first either way.
  return decoded_as(text, to_core ? DisasmText("VMOV ") + core.view() + "," + extension.view()
                                  : DisasmText("VMOV ") + extension.view() + "," + core.view());
}

DecodeStatus decode_vfp_short_transfer(const A32Instruction& in, DisasmText& text) {
  const std::uint32_t a = in.field(23, 21);
  const bool to_core = in.bit(20);
  const std::string_view rt = reg(in.field(15, 12));
  if (!in.bit(8)) {
    if (a == 0b000) {
      const std::string_view s = single_register_names[single_number(in.field(19, 16), in.field(7, 7))];
      return decoded_as(text,
                        to_core ? DisasmText("VMOV ") + rt + "," + s : DisasmText("VMOV ") + s + "," + rt);
    }
    if (a == 0b111) return system_register_move(in, text);
    return DecodeStatus::undefined;
  }
  // Bit 23 means VDUP only on a move from a core register. On a read the same bit selects the
  // unsigned form, so the direction has to be part of the test.
  if (!to_core && (a & 0b100)) return duplicate_text(in, text);
  const Scalar scalar = scalar_of_transfer(in, to_core);
  const DisasmText element = scalar_register_text(in, scalar.index);
  text = DisasmText("VMOV") + scalar.size + " ";
  text += to_core ? DisasmText(rt) + "," + element.view() : element + "," + rt;
  return DecodeStatus::decoded;
}

}  // namespace kv::disasm

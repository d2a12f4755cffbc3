/*
 * Decodes the A32 unconditional space: processor state changes, preloads, barriers, SRS and RFE,
 * BLX with an immediate, and the second coprocessor forms. The entry point splits by bits 27..20,
 * and words with bit 27 clear go through a further chain of masked tests whose order matters. The
 * coprocessor texts come from shared functions, called with second_form set.
 */
#include <array>

#include "a32_instruction.h"

namespace kv::disasm {

namespace {

constexpr std::uint32_t pc_register = 15;

// Options without a name give an empty string, so the barrier is still decoded but shows no
// option.
std::string_view barrier_option_name(std::uint32_t option) {
  switch (option) {
    case 0b1111:
      return "SY";
    case 0b1110:
      return "ST";
    case 0b1011:
      return "ISH";
    case 0b1010:
      return "ISHST";
    case 0b0111:
      return "NSH";
    case 0b0110:
      return "NSHST";
    case 0b0011:
      return "OSH";
    case 0b0010:
      return "OSHST";
    default:
      return "";
  }
}

DecodeStatus change_processor_state_text(const A32Instruction& in, DisasmText& text) {
  text = "CPS";
  const std::uint32_t imod = in.field(19, 18);
  if (imod == 0b10) text += "IE";
  if (imod == 0b11) text += "ID";
  text += ' ';
  DisasmText flags;
  if (in.bit(8)) flags += 'A';
  if (in.bit(7)) flags += 'I';
  if (in.bit(6)) flags += 'F';
  text += flags.empty() ? DisasmText("UNPREDICTABLE") : flags;
  text += ",#$";
  text += hex_word(in.field(4, 0));
  return DecodeStatus::decoded;
}

// Bits 24 and 21 are not read: a preload has no writeback, so its address has the plain "[Rn,off]"
// shape.
DisasmText immediate_preload_operand(const A32Instruction& in) {
  return DisasmText("[") + reg(in.field(19, 16)) + "," + signed_offset_text(in, in.field(11, 0)) + "]";
}

DisasmText register_preload_operand(const A32Instruction& in) {
  DisasmText text("[");
  text += reg(in.field(19, 16));
  text += ',';
  text += in.offset_sign();
  text += reg(in.field(3, 0));
  text += shift_text(in.field(6, 5), in.field(11, 7));
  text += ']';
  return text;
}

DisasmText preload_target(const A32Instruction& in) {
  DisasmText target;
  target_symbol_text(target, in.field(11, 0), TargetKind::ADD);
  return target;
}

DecodeStatus barrier_text(const A32Instruction& in, DisasmText& text) {
  // Looked up ahead of the switch for the three barriers; CLREX ignores it.
  const std::string_view option = barrier_option_name(in.field(3, 0));
  switch (in.field(7, 4)) {
    case 0b0001:
      return decoded_as(text, "CLREX");
    case 0b0100:
      return decoded_as(text, DisasmText("DSB ") + option);
    case 0b0101:
      return decoded_as(text, DisasmText("DMB ") + option);
    case 0b0110:
      return decoded_as(text, DisasmText("ISB ") + option);
    default:
      return DecodeStatus::unpredictable;
  }
}

// PLD for R (bit 22) = 1, PLDW for R = 0.
std::string_view preload_data_mnemonic(const A32Instruction& in) { return in.bit(22) ? "PLD " : "PLDW "; }

// op1 is bits 26..20, so its bit 3 is U (23) and its bit 2 is bit 22. The masks leave out U, and
// for the data preloads bit 22 too, because those bits change the operand or the name but not the
// group.
DecodeStatus unconditional_misc(const A32Instruction& in, DisasmText& text) {
  const std::uint32_t op1 = in.field(26, 20);
  if (op1 == 0b0010000) {
    // Bit 16 separates CPS (clear) from SETEND (set); in SETEND bit 9 gives the endianness.
    if (!in.bit(16) && !in.bit(5)) return change_processor_state_text(in, text);
    if (in.bit(16) && in.field(7, 4) == 0) return decoded_as(text, in.bit(9) ? "SETEND BE" : "SETEND LE");
    return DecodeStatus::undefined;
  }
  if ((op1 & 0b1110111) == 0b1000001) return decoded_as(text, "NOP");
  if ((op1 & 0b1110111) == 0b1000101) {
    if (in.field(19, 16) == pc_register)
      return decoded_as(text, DisasmText("PLI ") + preload_target(in).view());
    return decoded_as(text, DisasmText("PLI ") + immediate_preload_operand(in).view());
  }
  if ((op1 & 0b1110011) == 0b1010001) {
    // With PC as base only the form with bit 22 set has a literal version; the other one is
    // unpredictable.
    if (in.field(19, 16) != pc_register)
      return decoded_as(text, DisasmText(preload_data_mnemonic(in)) + immediate_preload_operand(in).view());
    if (in.bit(22)) return decoded_as(text, DisasmText("PLD ") + preload_target(in).view());
    return DecodeStatus::unpredictable;
  }
  // Must stay ahead of the wide unpredictable test near the end, whose mask also matches 0b1010111
  // and would swallow every barrier.
  if (op1 == 0b1010111) return barrier_text(in, text);
  // The register forms need bit 4 clear, as it lies just below the shift type. With it set, these
  // words drop to the last two tests.
  if (!in.bit(4)) {
    if ((op1 & 0b1110111) == 0b1100001) return decoded_as(text, "NOP");
    if ((op1 & 0b1110111) == 0b1100101)
      return decoded_as(text, DisasmText("PLI ") + register_preload_operand(in).view());
    if ((op1 & 0b1110011) == 0b1110001)
      return decoded_as(text, DisasmText(preload_data_mnemonic(in)) + register_preload_operand(in).view());
  }
  if ((op1 & 0b1000011) == 0b1000011) return DecodeStatus::unpredictable;
  return DecodeStatus::undefined;
}

// SRS stores to a fixed SP base and carries a mode number in bits 4..0, while RFE names its base
// in Rn. P set, U clear, W set and mode 0x13 give "SRSDB SP!,#$0013".
DecodeStatus return_state_text(const A32Instruction& in, std::string_view mnemonic, bool store,
                               DisasmText& text) {
  text = DisasmText(mnemonic) + in.block_mode_suffix();
  if (store) {
    text += " SP";
    text += in.writeback_mark();
    text += ",#$";
    text += hex_word(in.field(4, 0));
  } else {
    text += ' ';
    text += reg(in.field(19, 16));
    text += in.writeback_mark();
  }
  return DecodeStatus::decoded;
}

DecodeStatus branch_exchange_immediate_text(const A32Instruction& in, DisasmText& text) {
  DisasmText target;
  // Bit 24 supplies bit 1 of the offset, since the target is T32 code and may lie on a halfword:
  // imm24 of 3 with bit 24 set gives 0xE.
  target_symbol_text(target, (in.field(23, 0) << 2) | (in.field(24, 24) << 1), TargetKind::SE);
  return decoded_as(text, DisasmText("BLX ") + target.view());
}

// 110xxxxx: the second forms of the coprocessor loads, stores and register
// pair moves, laid out like their conditional forms.
DecodeStatus coprocessor_second_form(const A32Instruction& in, DisasmText& text) {
  const std::uint32_t op1 = in.field(25, 20);
  // The pair test must come first: 0b000100 and 0b000101 also satisfy the next mask and would end
  // as undefined.
  if ((op1 & 0b111110) == 0b000100) return coprocessor_register_pair_text(in, true, text);
  if ((op1 & 0b111010) == 0) return DecodeStatus::undefined;
  return coprocessor_load_store_text(in, true, text);
}

}  // namespace

DecodeStatus decode_unconditional(const A32Instruction& in, DisasmText& text) {
  const std::uint32_t op1 = in.field(27, 20);
  if ((op1 & 0x80u) == 0) return unconditional_misc(in, text);
  // The mask skips bits 24, 23 and 21 (P, U and W), which return_state_text prints. SRS has bit 22
  // set and bit 20 clear, RFE the reverse.
  if ((op1 & 0b11100101) == 0b10000100) return return_state_text(in, "SRS", true, text);
  if ((op1 & 0b11100101) == 0b10000001) return return_state_text(in, "RFE", false, text);
  if ((op1 & 0b11100000) == 0b10100000) return branch_exchange_immediate_text(in, text);
  if ((op1 & 0b11100000) == 0b11000000) return coprocessor_second_form(in, text);
  if ((op1 & 0b11110000) == 0b11100000) {
    // Bit 4 clear is a coprocessor data operation, set a register transfer. Words with bits 27..24
    // all set match no test and are undefined.
    if (!in.bit(4)) return coprocessor_data_text(in, true, text);
    return coprocessor_transfer_text(in, true, text);
  }
  return DecodeStatus::undefined;
}

}  // namespace kv::disasm

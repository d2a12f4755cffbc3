/*
 * Turns A32 word, byte, halfword, doubleword, swap and exclusive transfers into assembler text.
 * The decoders pick a mnemonic from the opcode bits, then append the registers and an address. The
 * two general decoders share one address builder, which reads P and W from the word itself, and
 * they show a target instead when an immediate load has PC as its base. An encoding that is
 * refused returns its status before text is touched.
 */
#include <array>

#include "a32_instruction.h"

namespace kv::disasm {

namespace {

constexpr std::uint32_t pc_register = 15;

// A pair Rt,Rt+1 that would run past PC names no real register.
bool pair_runs_past_pc(std::uint32_t rt) { return rt == pc_register; }

// "[Rn,off]", "[Rn,off]!" or "[Rn],off" by P (24) and W (21).
DisasmText indexed_address_text(const A32Instruction& in, const DisasmText& offset) {
  const std::uint32_t rn = in.field(19, 16);
  DisasmText text("[");
  text += reg(rn);
  // P clear means post-indexed: the offset goes outside the brackets, as in "[R1],#$+0004". W adds
  // no "!" here, since a post-indexed form writes the base back anyway.
  if (!in.bit(24)) return text + "]," + offset.view();
  text += ',';
  text += offset;
  text += ']';
  if (in.bit(21)) text += '!';
  return text;
}

// with_shift must be false for the halfword and doubleword forms: there bits 6..5 belong to the
// opcode and would be misread as a shift type.
DisasmText register_offset_text(const A32Instruction& in, bool with_shift) {
  DisasmText offset;
  offset += in.offset_sign();
  offset += reg(in.field(3, 0));
  if (with_shift) offset += shift_text(in.field(6, 5), in.field(11, 7));
  return offset;
}

DisasmText literal_target_text(std::uint32_t offset) {
  DisasmText target;
  target_symbol_text(target, offset, TargetKind::ADD);
  return target;
}

}  // namespace

// Trace of 0xE5910004: L is set and B clear, so index is 2, "LDR "; P and U are set and W is
// clear, so the text becomes "LDR R0,[R1,#$+0004]".
DecodeStatus decode_load_store_word(const A32Instruction& in, DisasmText& text) {
  static constexpr std::array<std::string_view, 4> normal = {"STR ", "STRB ", "LDR ", "LDRB "};
  static constexpr std::array<std::string_view, 4> unprivileged = {"STRT ", "STRBT ", "LDRT  ", "LDRBT "};
  const bool load = in.bit(20);
  const bool register_offset = in.bit(25);
  const bool is_unprivileged = !in.bit(24) && in.bit(21);
  // L (20) above B (22), matching the order of both tables: 0 STR, 1 STRB, 2 LDR, 3 LDRB.
  const std::uint32_t index = (in.field(20, 20) << 1) | in.field(22, 22);
  const std::uint32_t rt = in.field(15, 12);

  text = is_unprivileged ? unprivileged[index] : normal[index];
  text += reg(rt);
  text += ',';
  // Unprivileged loads are kept out because they are post-indexed, so they go on to print their
  // base and offset.
  if (load && !register_offset && in.field(19, 16) == pc_register && !is_unprivileged) {
    text += literal_target_text(in.field(11, 0));
    return DecodeStatus::decoded;
  }
  const DisasmText offset =
      register_offset ? register_offset_text(in, true) : signed_offset_text(in, in.field(11, 0));
  text += indexed_address_text(in, offset);
  return DecodeStatus::decoded;
}

DecodeStatus decode_extra_load_store(const A32Instruction& in, DisasmText& text) {
  const bool load = in.bit(20);
  const bool immediate = in.bit(22);
  const std::uint32_t op2 = in.field(6, 5);
  const std::uint32_t rt = in.field(15, 12);
  // The offset is split around the opcode bits 7..4: high nibble 1 and low nibble 0xC give 0x1C.
  const std::uint32_t imm8 = (in.field(11, 8) << 4) | in.field(3, 0);

  // Post-indexed with W set: the unprivileged signed loads, which never
  // read a literal.
  const bool unprivileged = !in.bit(24) && in.bit(21);
  std::string_view mnemonic;
  bool doubleword = false;
  // The key is op2 with the L bit below it. Keys 0 and 1, where op2 is 00, belong to no transfer
  // here and end as undefined.
  switch ((op2 << 1) | (load ? 1u : 0u)) {
    case 0b010:
      mnemonic = "STRH ";
      break;
    case 0b011:
      mnemonic = "LDRH ";
      break;
    case 0b100:
      mnemonic = "LDRD ";
      doubleword = true;
      break;
    case 0b101:
      mnemonic = unprivileged ? "LDRSBT " : "LDRSB ";
      break;
    case 0b110:
      mnemonic = immediate ? "STRD " : "STRD  ";
      doubleword = true;
      break;
    case 0b111:
      mnemonic = unprivileged ? "LDRSHT " : "LDRSH ";
      break;
    default:
      return DecodeStatus::undefined;
  }
  // Must come before the first write to text, and before rt + 1 is formed, which would be 16 for
  // PC.
  if (doubleword && pair_runs_past_pc(rt)) return DecodeStatus::unpredictable;
  text = mnemonic;
  text += doubleword ? register_operands({rt, rt + 1}) : register_operands({rt});
  text += ',';
  // LDRD is encoded with L clear (key 0b100), so the L bit alone would miss it as a load.
  const bool loads = load || op2 == 0b10;
  if (immediate && in.field(19, 16) == pc_register && loads && !(unprivileged && load)) {
    text += literal_target_text(imm8);
    return DecodeStatus::decoded;
  }
  const DisasmText offset = immediate ? signed_offset_text(in, imm8) : register_offset_text(in, false);
  text += indexed_address_text(in, offset);
  return DecodeStatus::decoded;
}

// Post-indexed by definition, so P and W are not looked at and the offset follows the closed
// bracket. Bit 22 chooses the split 8-bit immediate over an unshifted register.
DecodeStatus decode_extra_load_store_unpriv(const A32Instruction& in, DisasmText& text) {
  text = in.bit(20) ? "LDRHT " : "STRHT ";
  text += reg(in.field(15, 12));
  text += ",[";
  text += reg(in.field(19, 16));
  text += "],";
  if (in.bit(22))
    text += signed_offset_text(in, (in.field(11, 8) << 4) | in.field(3, 0));
  else
    text += register_offset_text(in, false);
  return DecodeStatus::decoded;
}

// Bits 23..20 select the operation. For the exclusive stores bits 15..12 name the status register
// and 3..0 the value; for the loads bits 15..12 name the destination.
DecodeStatus decode_sync(const A32Instruction& in, DisasmText& text) {
  const std::uint32_t rn = in.field(19, 16);
  const std::uint32_t high_register = in.field(15, 12);
  const std::uint32_t low_register = in.field(3, 0);
  const auto with_base = [&](std::string_view mnemonic, DisasmText registers) {
    return decoded_as(text, DisasmText(mnemonic) + registers.view() + ",[" + reg(rn) + "]");
  };
  switch (in.field(23, 20)) {
    case 0b0000:
      return with_base("SWP ", register_operands({high_register, low_register}));
    case 0b0100:
      return with_base("SWPB ", register_operands({high_register, low_register}));
    case 0b1000:
      return with_base("STREX ", register_operands({high_register, low_register}));
    case 0b1001:
      return with_base("LDREX ", register_operands({high_register}));
    case 0b1010:
      // A doubleword store takes its pair from the low field, a doubleword load from the high one,
      // so each checks a different register.
      if (pair_runs_past_pc(low_register)) break;
      return with_base("STREXD ", register_operands({high_register, low_register, low_register + 1}));
    case 0b1011:
      if (pair_runs_past_pc(high_register)) break;
      return with_base("LDREXD ", register_operands({high_register, high_register + 1}));
    case 0b1100:
      return with_base("STREXB ", register_operands({high_register, low_register}));
    case 0b1101:
      return with_base("LDREXB ", register_operands({high_register}));
    case 0b1110:
      return with_base("STREXH ", register_operands({high_register, low_register}));
    case 0b1111:
      return with_base("LDREXH ", register_operands({high_register}));
    default:
      return DecodeStatus::undefined;
  }
  // Reached only by the break of the two pair forms; the other cases return by themselves.
  return DecodeStatus::unpredictable;
}

}  // namespace kv::disasm

#include <array>

#include "a32_groups.h"

namespace kv::disasm {

namespace {

constexpr std::uint32_t pc_register = 15;

// A pair Rt,Rt+1 that would run past PC names no real register.
bool pair_runs_past_pc(std::uint32_t rt) { return rt == pc_register; }

// "[Rn,off]", "[Rn,off]!" or "[Rn],off" by P (24) and W (21).
DisasmText indexed_address_text(const DisasmText& offset) {
  const std::uint32_t rn = field(19, 16);
  DisasmText text("[");
  text += reg(rn);
  if (!bit(24)) return text + "]," + offset.view();
  text += ',';
  text += offset;
  text += ']';
  if (bit(21)) text += '!';
  return text;
}

DisasmText register_offset_text(bool with_shift) {
  DisasmText offset;
  offset += offset_sign();
  offset += reg(field(3, 0));
  if (with_shift) offset += shift_text(field(6, 5), field(11, 7));
  return offset;
}

DisasmText literal_target_text(std::uint32_t offset) {
  DisasmText target;
  target_symbol_text(target, offset, TargetKind::ADD);
  return target;
}

}  // namespace

void decode_load_store_word() {
  static constexpr std::array<std::string_view, 4> normal = {"STR ", "STRB ", "LDR ", "LDRB "};
  static constexpr std::array<std::string_view, 4> unprivileged = {"STRT ", "STRBT ", "LDRT  ", "LDRBT "};
  const bool load = bit(20);
  const bool register_offset = bit(25);
  const bool is_unprivileged = !bit(24) && bit(21);
  const std::uint32_t index = (field(20, 20) << 1) | field(22, 22);
  const std::uint32_t rt = field(15, 12);

  DisasmText& text = a32_text();
  text = is_unprivileged ? unprivileged[index] : normal[index];
  text += reg(rt);
  text += ',';
  if (load && !register_offset && field(19, 16) == pc_register && !is_unprivileged) {
    text += literal_target_text(field(11, 0));
    return;
  }
  const DisasmText offset = register_offset ? register_offset_text(true) : signed_offset_text(field(11, 0));
  text += indexed_address_text(offset);
}

void decode_extra_load_store() {
  const bool load = bit(20);
  const bool immediate = bit(22);
  const std::uint32_t op2 = field(6, 5);
  const std::uint32_t rt = field(15, 12);
  const std::uint32_t imm8 = (field(11, 8) << 4) | field(3, 0);

  // Post-indexed with W set: the unprivileged signed loads, which never
  // read a literal.
  const bool unprivileged = !bit(24) && bit(21);
  std::string_view mnemonic;
  bool doubleword = false;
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
      return;
  }
  DisasmText& text = a32_text();
  if (doubleword && pair_runs_past_pc(rt)) {
    text = "UNPREDICTABLE";
    return;
  }
  text = mnemonic;
  text += doubleword ? register_operands({rt, rt + 1}) : register_operands({rt});
  text += ',';
  const bool loads = load || op2 == 0b10;
  if (immediate && field(19, 16) == pc_register && loads && !(unprivileged && load)) {
    text += literal_target_text(imm8);
    return;
  }
  const DisasmText offset = immediate ? signed_offset_text(imm8) : register_offset_text(false);
  text += indexed_address_text(offset);
}

void decode_extra_load_store_unpriv() {
  DisasmText& text = a32_text();
  text = bit(20) ? "LDRHT " : "STRHT ";
  text += reg(field(15, 12));
  text += ",[";
  text += reg(field(19, 16));
  text += "],";
  if (bit(22))
    text += signed_offset_text((field(11, 8) << 4) | field(3, 0));
  else
    text += register_offset_text(false);
}

void decode_sync() {
  const std::uint32_t rn = field(19, 16);
  const std::uint32_t high_register = field(15, 12);
  const std::uint32_t low_register = field(3, 0);
  DisasmText& text = a32_text();
  const auto with_base = [&](std::string_view mnemonic, DisasmText registers) {
    text = DisasmText(mnemonic) + registers.view() + ",[" + reg(rn) + "]";
  };
  switch (field(23, 20)) {
    case 0b0000:
      return with_base("SWP ", register_operands({high_register, low_register}));
    case 0b0100:
      return with_base("SWPB ", register_operands({high_register, low_register}));
    case 0b1000:
      return with_base("STREX ", register_operands({high_register, low_register}));
    case 0b1001:
      return with_base("LDREX ", register_operands({high_register}));
    case 0b1010:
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
      return;
  }
  text = "UNPREDICTABLE";
}

}  // namespace kv::disasm

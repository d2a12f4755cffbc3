/*
 * Builds the text of A32 branches and of block transfers, the words with 10 in bits 27 and 26. Bit
 * 25 separates the two. A branch resolves its target through the shared instruction address, so
 * that must be set first; a block transfer goes by its S bit, then by whether it is a stack push
 * or pop.
 */
#include "a32_instruction.h"

namespace kv::disasm {

namespace {

constexpr std::uint32_t sp_register = 13;

// arm_register_list_text gives bare names, so the braces are added here.
DisasmText braced_list(const A32Instruction& in) {
  return DisasmText("{") + arm_register_list_text(in.field(15, 0)) + "}";
}

// Forms with the S bit: user registers, or an exception return when a load
// names PC. Their list carries no braces.
DecodeStatus user_register_block_text(const A32Instruction& in, DisasmText& text) {
  const bool load = in.bit(20);
  const DisasmText list = arm_register_list_text(in.field(15, 0));
  const std::string_view rn = reg(in.field(19, 16));
  if (load && in.bit(15)) {
    // The plain "LDM" stands for IA; other modes keep their suffix.
    const std::string_view mode = in.block_mode_suffix();
    return decoded_as(text, DisasmText("LDM") + (mode == "IA" ? "" : mode) + " " + rn + in.writeback_mark() +
                                "," + list.view());
  }
  return decoded_as(text,
                    DisasmText(load ? "LDM" : "STM") + in.block_mode_suffix() + " " + rn + "," + list.view());
}

DecodeStatus block_transfer_text(const A32Instruction& in, DisasmText& text) {
  if (in.bit(22)) return user_register_block_text(in, text);
  const bool load = in.bit(20);
  // PUSH and POP need SP as the base with writeback; without bit 21 the word keeps its STM or LDM
  // name.
  const bool stack = in.field(19, 16) == sp_register && in.bit(21);
  const std::uint32_t mode = in.field(24, 23);
  // The mode is P then U: 0xE8BD8010 has 01 and gives "POP {R4,PC}", 0xE92D4010 has 10 and gives
  // "PUSH {R4,LR}".
  if (stack && load && mode == 0b01) return decoded_as(text, DisasmText("POP ") + braced_list(in).view());
  if (stack && !load && mode == 0b10) return decoded_as(text, DisasmText("PUSH ") + braced_list(in).view());
  // Both tables are indexed by the P and U bits, so their order is fixed.
  static constexpr std::string_view store_names[] = {"STMDA ", "STM ", "STMDB ", "STMIB "};
  static constexpr std::string_view load_names[] = {"LDMDA ", "LDM ", "LDMDB ", "LDMIB "};
  text = load ? load_names[mode] : store_names[mode];
  text += reg(in.field(19, 16));
  text += in.writeback_mark();
  text += ',';
  text += braced_list(in);
  return DecodeStatus::decoded;
}

}  // namespace

DecodeStatus decode_branch_block(const A32Instruction& in, DisasmText& text) {
  if (!in.bit(25)) return block_transfer_text(in, text);
  DisasmText suffix;
  condition_suffix(suffix, in.field(31, 28));
  DisasmText target;
  // The 24-bit field counts words, hence the shift to a 26-bit byte offset. For 0xEAFFFFFE it is
  // -8, which cancels the PC's +8 and makes the branch target itself.
  target_symbol_text(target, in.field(23, 0) << 2, TargetKind::SE);
  return decoded_as(text, DisasmText(in.bit(24) ? "BL" : "B") + suffix.view() + " " + target.view());
}

}  // namespace kv::disasm

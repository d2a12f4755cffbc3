#include "a32_groups.h"

namespace kv::disasm {

namespace {

constexpr std::uint32_t sp_register = 13;

DisasmText braced_list() { return DisasmText("{") + arm_register_list_text(field(15, 0)) + "}"; }

// Forms with the S bit: user registers, or an exception return when a load
// names PC. Their list carries no braces.
void user_register_block_text() {
  const bool load = bit(20);
  DisasmText& text = a32_text();
  const DisasmText list = arm_register_list_text(field(15, 0));
  const std::string_view rn = reg(field(19, 16));
  if (load && bit(15)) {
    // The plain "LDM" stands for IA; other modes keep their suffix.
    const std::string_view mode = block_mode_suffix();
    text = DisasmText("LDM") + (mode == "IA" ? "" : mode) + " " + rn + writeback_mark() + "," + list.view();
    return;
  }
  text = DisasmText(load ? "LDM" : "STM") + block_mode_suffix() + " " + rn + "," + list.view();
}

void block_transfer_text() {
  if (bit(22)) return user_register_block_text();
  const bool load = bit(20);
  const bool stack = field(19, 16) == sp_register && bit(21);
  DisasmText& text = a32_text();
  const std::uint32_t mode = field(24, 23);
  if (stack && load && mode == 0b01) {
    text = DisasmText("POP ") + braced_list().view();
    return;
  }
  if (stack && !load && mode == 0b10) {
    text = DisasmText("PUSH ") + braced_list().view();
    return;
  }
  static constexpr std::string_view store_names[] = {"STMDA ", "STM ", "STMDB ", "STMIB "};
  static constexpr std::string_view load_names[] = {"LDMDA ", "LDM ", "LDMDB ", "LDMIB "};
  text = load ? load_names[mode] : store_names[mode];
  text += reg(field(19, 16));
  text += writeback_mark();
  text += ',';
  text += braced_list();
}

}  // namespace

void decode_branch_block() {
  if (!bit(25)) return block_transfer_text();
  DisasmText& text = a32_text();
  DisasmText suffix;
  condition_suffix(suffix, field(31, 28));
  DisasmText target;
  target_symbol_text(target, field(23, 0) << 2, TargetKind::SE);
  text = DisasmText(bit(24) ? "BL" : "B") + suffix.view() + " " + target.view();
}

}  // namespace kv::disasm

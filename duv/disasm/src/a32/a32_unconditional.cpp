#include <array>

#include "a32_groups.h"

namespace kv::disasm {

namespace {

constexpr std::uint32_t pc_register = 15;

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

void change_processor_state_text() {
  DisasmText& text = a32_text();
  text = "CPS";
  const std::uint32_t imod = field(19, 18);
  if (imod == 0b10) text += "IE";
  if (imod == 0b11) text += "ID";
  text += ' ';
  DisasmText flags;
  if (bit(8)) flags += 'A';
  if (bit(7)) flags += 'I';
  if (bit(6)) flags += 'F';
  text += flags.empty() ? DisasmText("UNPREDICTABLE") : flags;
  text += ",#$";
  text += hex_word(field(4, 0));
}

DisasmText immediate_preload_operand() {
  return DisasmText("[") + reg(field(19, 16)) + "," + signed_offset_text(field(11, 0)) + "]";
}

DisasmText register_preload_operand() {
  DisasmText text("[");
  text += reg(field(19, 16));
  text += ',';
  text += offset_sign();
  text += reg(field(3, 0));
  text += shift_text(field(6, 5), field(11, 7));
  text += ']';
  return text;
}

DisasmText preload_target() {
  DisasmText target;
  target_symbol_text(target, field(11, 0), TargetKind::ADD);
  return target;
}

void barrier_text() {
  DisasmText& text = a32_text();
  const std::string_view option = barrier_option_name(field(3, 0));
  switch (field(7, 4)) {
    case 0b0001:
      text = "CLREX";
      return;
    case 0b0100:
      text = DisasmText("DSB ") + option;
      return;
    case 0b0101:
      text = DisasmText("DMB ") + option;
      return;
    case 0b0110:
      text = DisasmText("ISB ") + option;
      return;
    default:
      text = "UNPREDICTABLE";
      return;
  }
}

// PLD for R (bit 22) = 1, PLDW for R = 0.
std::string_view preload_data_mnemonic() { return bit(22) ? "PLD " : "PLDW "; }

void unconditional_misc() {
  const std::uint32_t op1 = field(26, 20);
  DisasmText& text = a32_text();
  if (op1 == 0b0010000) {
    if (!bit(16) && !bit(5)) return change_processor_state_text();
    if (bit(16) && field(7, 4) == 0) text = bit(9) ? "SETEND BE" : "SETEND LE";
    return;
  }
  if ((op1 & 0b1110111) == 0b1000001) {
    text = "NOP";
    return;
  }
  if ((op1 & 0b1110111) == 0b1000101) {
    if (field(19, 16) == pc_register)
      text = DisasmText("PLI ") + preload_target().view();
    else
      text = DisasmText("PLI ") + immediate_preload_operand().view();
    return;
  }
  if ((op1 & 0b1110011) == 0b1010001) {
    if (field(19, 16) != pc_register)
      text = DisasmText(preload_data_mnemonic()) + immediate_preload_operand().view();
    else if (bit(22))
      text = DisasmText("PLD ") + preload_target().view();
    else
      text = "UNPREDICTABLE";
    return;
  }
  if (op1 == 0b1010111) return barrier_text();
  if (!bit(4)) {
    if ((op1 & 0b1110111) == 0b1100001) {
      text = "NOP";
      return;
    }
    if ((op1 & 0b1110111) == 0b1100101) {
      text = DisasmText("PLI ") + register_preload_operand().view();
      return;
    }
    if ((op1 & 0b1110011) == 0b1110001) {
      text = DisasmText(preload_data_mnemonic()) + register_preload_operand().view();
      return;
    }
  }
  if ((op1 & 0b1000011) == 0b1000011) text = "UNPREDICTABLE";
}

void return_state_text(std::string_view mnemonic, bool store) {
  DisasmText& text = a32_text();
  text = DisasmText(mnemonic) + block_mode_suffix();
  if (store) {
    text += " SP";
    text += writeback_mark();
    text += ",#$";
    text += hex_word(field(4, 0));
  } else {
    text += ' ';
    text += reg(field(19, 16));
    text += writeback_mark();
  }
}

void branch_exchange_immediate_text() {
  DisasmText target;
  target_symbol_text(target, (field(23, 0) << 2) | (field(24, 24) << 1), TargetKind::SE);
  a32_text() = DisasmText("BLX ") + target.view();
}

// 110xxxxx: the second forms of the coprocessor loads, stores and register
// pair moves, laid out like their conditional forms.
void coprocessor_second_form() {
  const std::uint32_t op1 = field(25, 20);
  if ((op1 & 0b111110) == 0b000100) return coprocessor_register_pair_text(true);
  if ((op1 & 0b111010) == 0) return;
  coprocessor_load_store_text(true);
}

}  // namespace

void decode_unconditional() {
  const std::uint32_t op1 = field(27, 20);
  if ((op1 & 0x80u) == 0) return unconditional_misc();
  if ((op1 & 0b11100101) == 0b10000100) return return_state_text("SRS", true);
  if ((op1 & 0b11100101) == 0b10000001) return return_state_text("RFE", false);
  if ((op1 & 0b11100000) == 0b10100000) return branch_exchange_immediate_text();
  if ((op1 & 0b11100000) == 0b11000000) return coprocessor_second_form();
  if ((op1 & 0b11110000) == 0b11100000) {
    if (!bit(4)) return coprocessor_data_text(true);
    return coprocessor_transfer_text(true);
  }
}

}  // namespace kv::disasm

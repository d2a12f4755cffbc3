// 32-bit load and store multiple, with PUSH and POP.
#include "thumb_instruction.h"

namespace kv::disasm::thumb {

namespace {

constexpr std::uint32_t sp_bit = 1u << 13;
constexpr std::uint32_t lr_bit = 1u << 14;
constexpr std::uint32_t pc_bit = 1u << 15;

}  // namespace

void decode_load_store_multiple(ThumbInstruction& in) {
  const std::uint32_t op = in.hw1_field(8, 7);
  // The field chooses the addressing: 1 increments after, 2 decrements before. For 0 and 3 the
  // text stays "UNDEFINED".
  if (op == 0 || op == 3) return;

  const std::uint32_t rn = in.hw1_field(3, 0);
  const bool writeback = in.hw1_bit(5);
  const bool load = in.hw1_bit(4);
  const bool increment_after = op == 1;
  const std::uint32_t list = in.hw2;

  DisasmState& state = disasm_state();
  // Stored before the list text is built, while register_count and base_in_list are read after it.
  // These values pass through the shared state, so keep this order.
  state.base_register = rn;
  const DisasmText list_text = register_list_text(list);
  const bool few_registers = state.register_count < 2;
  const bool base_written_back = writeback && state.base_in_list;
  const bool pc_and_lr = (list & pc_bit) && (list & lr_bit);

  // SP as the base is implied: the text shows only the list.
  const DisasmText operands = rn == 13 ? thumb_concat(" ", list_text)
                                       : thumb_concat(" ", reg(rn), writeback ? "!" : "", ",", list_text);
  const bool stack_form = rn == 13 && writeback;

  if (!load) {
    // E92D 4010 gives op 2, writeback, no load and base 13, so it prints as PUSH with registers 4
    // and 14.
    if (stack_form && !increment_after) {
      in.decoded_text = thumb_concat("PUSH", operands);
      in.mark_unpredictable_if(few_registers && !(list & (sp_bit | pc_bit)));
      return;
    }
    if (list & (sp_bit | pc_bit)) return;
    in.decoded_text = thumb_concat(increment_after ? "STM" : "STMDB", operands);
    in.mark_unpredictable_if(rn == 15 || few_registers || base_written_back);
    return;
  }

  // Placed ahead of the POP case, so a list naming SP stays "UNDEFINED" there too.
  if (list & sp_bit) return;
  if (stack_form && increment_after) {
    in.decoded_text = thumb_concat("POP", operands);
    // Base writeback needs no test here: the base is SP, and a list holding SP has already
    // returned.
    in.mark_unpredictable_if(few_registers || pc_and_lr);
    return;
  }
  in.decoded_text = thumb_concat(increment_after ? "LDM" : "LDMDB", operands);
  in.mark_unpredictable_if(rn == 15 || few_registers || pc_and_lr || base_written_back);
}

}  // namespace kv::disasm::thumb

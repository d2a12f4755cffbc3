// The walk over a location expression's operations that finds values and
// pieces: each operation's operands are stepped over without running it.
#include "dwarf_placeless_locations.h"

#include "dwarf_byte_cursor.h"
#include "kv/elf/elf_reader.h"

namespace kv::elf::detail {
namespace {

// Sorts operations for a linear walk that never evaluates the expression. The walk asks for a
// verdict first and steps over operands only for place; value and pieces decide the result at
// once, and unknown ends the walk without one.
enum class Verdict : std::uint8_t { place, value, pieces, unknown };

Verdict verdict_of(std::uint8_t op) {
  switch (op) {
    case 0x93:  // DW_OP_piece
    case 0x9d:  // DW_OP_bit_piece
      return Verdict::pieces;
    case 0x9e:  // DW_OP_implicit_value
    case 0x9f:  // DW_OP_stack_value
    case 0xa0:  // DW_OP_implicit_pointer
    case 0xa3:  // DW_OP_entry_value
    case 0xf2:  // DW_OP_GNU_implicit_pointer
    case 0xf3:  // DW_OP_GNU_entry_value
    case 0xfa:  // DW_OP_GNU_parameter_ref
      return Verdict::value;
    default:
      break;
  }
  // These are the operations whose operand length skip_operands can tell. Codes left out, such as
  // 0x04, must stay unknown, or their operand bytes would be read as operations.
  const bool known = (op >= 0x03 && op <= 0x9c && op != 0x04 && op != 0x05 && op != 0x07) ||
                     (op >= 0xa1 && op <= 0xa9) || op == 0xe0 || op == 0xf0 || (op >= 0xf4 && op <= 0xf9) ||
                     op == 0xfb || op == 0xfc;
  return known ? Verdict::place : Verdict::unknown;
}

// Must consume exactly the operands of op, since the next byte is taken as an operation.
// Operations not listed, such as 0x30, have no operands.
void skip_operands(std::uint8_t op, DwarfByteCursor& code, std::uint8_t address_size) {
  if (op >= 0x70 && op <= 0x8f) {
    code.sleb();
    return;
  }
  switch (op) {
    case 0x03:
      return code.skip(address_size);
    case 0x08:
    case 0x09:
    case 0x15:
    case 0x94:
    case 0x95:
      return code.skip(1);
    case 0x0a:
    case 0x0b:
    case 0x28:
    case 0x2f:
    case 0x99:
      return code.skip(2);
    case 0x0c:
    case 0x0d:
    case 0x98:
    case 0x9a:
    case 0xfa:
      return code.skip(4);
    case 0x0e:
    case 0x0f:
      return code.skip(8);
    case 0x11:
    case 0x91:
      code.sleb();
      return;
    case 0x92:
    case 0xa5:
    case 0xf5:
    case 0x9d:
      code.uleb();
      code.uleb();
      return;
    case 0xa6:
    case 0xa7:
    case 0xf6:
      code.skip(1);
      code.uleb();
      return;
    case 0xa4:
    case 0xf4:
      code.uleb();
      // After the type reference comes a size byte, then that many bytes: a4 2a 04 skips four
      // more.
      return code.skip(code.u8());
    case 0x9e:
    case 0xa3:
    case 0xf3:
      return code.skip(code.uleb());
    case 0xa0:
    case 0xf2:
      code.skip(4);
      code.sleb();
      return;
    case 0x10:
    case 0x23:
    case 0x90:
    case 0x93:
    case 0xa1:
    case 0xa2:
    case 0xa8:
    case 0xa9:
    case 0xf7:
    case 0xf9:
    case 0xfb:
    case 0xfc:
      code.uleb();
      return;
    default:
      return;
  }
}

}  // namespace

// For 91 70 9f, 0x91 takes 0x70 as its operand and 0x9f gives value_not_in_memory; 50 93 04 gives
// split_into_pieces. Branches are not followed, so an operation behind one still counts. An empty
// or cut-off expression gives nullopt, which therefore does not prove that a place is named.
std::optional<ExpressionFailure> placeless_location(std::span<const std::uint8_t> bytes,
                                                    std::uint8_t address_size) {
  DwarfByteCursor code(bytes, elf_reader().image.byte_order());
  while (!code.at_end() && !code.failed()) {
    const std::uint8_t op = code.u8();
    switch (verdict_of(op)) {
      case Verdict::value:
        return ExpressionFailure::value_not_in_memory;
      case Verdict::pieces:
        return ExpressionFailure::split_into_pieces;
      case Verdict::unknown:
        return std::nullopt;
      case Verdict::place:
        skip_operands(op, code, address_size);
        break;
    }
  }
  return std::nullopt;
}

}  // namespace kv::elf::detail

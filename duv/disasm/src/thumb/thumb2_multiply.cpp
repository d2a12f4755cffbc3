// 32-bit multiplies: multiply-accumulate and absolute difference, long
// multiplies and the divides.
#include <array>

#include "thumb_instruction.h"

namespace kv::disasm::thumb {

namespace {

// How a row treats its accumulator field Ra.
enum class Accumulator : std::uint8_t {
  optional,       // Ra = PC selects the form without it; Ra = SP is marked
  always_shown,   // named even when it is PC, never marked (SMMLS, SMMLSR)
  always_checked  // named even when it is PC, marked when SP or PC (MLS)
};

// Both names are equal in rows whose accumulator is always named, as without_accumulator is then
// not read. An empty with_accumulator means that no instruction matches.
struct MultiplyRow {
  std::string_view with_accumulator;
  std::string_view without_accumulator;
  Accumulator accumulator = Accumulator::optional;
};

// By op1 = hw1[6:4] and op2 = hw2[5:4]; an empty row stays undefined.
MultiplyRow multiply_row(std::uint32_t op1, std::uint32_t op2) {
  switch (op1) {
    case 0:
      if (op2 == 0) return {"MLA", "MUL"};
      if (op2 == 1) return {"MLS", "MLS", Accumulator::always_checked};
      return {};
    case 1: {
      static constexpr std::array<MultiplyRow, 4> halves = {
          {{"SMLABB", "SMULBB"}, {"SMLABT", "SMULBT"}, {"SMLATB", "SMULTB"}, {"SMLATT", "SMULTT"}}};
      // op2 has two bits, so it stays within the four rows. Bit 1 picks the half of the first
      // operand and bit 0 that of the second: 2 gives SMLATB.
      return halves[op2];
    }
    case 2:
      // Here and in the like cases below, op2 values 0 and 1 select the two variants, and 2 or 3
      // give an empty row.
      if (op2 < 2) return op2 ? MultiplyRow{"SMLADX", "SMUADX"} : MultiplyRow{"SMLAD", "SMUAD"};
      return {};
    case 3:
      if (op2 < 2) return op2 ? MultiplyRow{"SMLAWT", "SMULWT"} : MultiplyRow{"SMLAWB", "SMULWB"};
      return {};
    case 4:
      if (op2 < 2) return op2 ? MultiplyRow{"SMLSDX", "SMUSDX"} : MultiplyRow{"SMLSD", "SMUSD"};
      return {};
    case 5:
      if (op2 < 2) return op2 ? MultiplyRow{"SMMLAR", "SMMULR"} : MultiplyRow{"SMMLA", "SMMUL"};
      return {};
    case 6:
      if (op2 < 2)
        return op2 ? MultiplyRow{"SMMLSR", "SMMLSR", Accumulator::always_shown}
                   : MultiplyRow{"SMMLS", "SMMLS", Accumulator::always_shown};
      return {};
    // op1 is a three-bit field, so 7 is the one value left for this case.
    default:
      if (op2 == 0) return {"USADA8", "USAD8"};
      return {};
  }
}

}  // namespace

// Looks up the names by op1 and op2, then lets Ra choose between them. FB02 F103 finds MLA/MUL
// with Ra 15, so it prints MUL with registers 1, 2 and 3; FB02 4103 prints MLA with register 4
// added.
void decode_multiply(ThumbInstruction& in) {
  const MultiplyRow row = multiply_row(in.hw1_field(6, 4), in.hw2_field(5, 4));
  if (row.with_accumulator.empty()) return;

  const std::uint32_t rn = in.hw1_field(3, 0);
  const std::uint32_t rd = in.hw2_field(11, 8);
  const std::uint32_t rm = in.hw2_field(3, 0);
  const std::uint32_t ra = in.hw2_field(15, 12);
  const bool accumulates = row.accumulator != Accumulator::optional || ra != 15;
  const bool operands_bad = any_bad_reg({rd, rn, rm});

  if (!accumulates) {
    in.decoded_text = thumb_concat(row.without_accumulator, " ", register_operands({rd, rn, rm}));
    in.mark_unpredictable_if(operands_bad);
    return;
  }
  in.decoded_text = thumb_concat(row.with_accumulator, " ", register_operands({rd, rn, rm, ra}));
  switch (row.accumulator) {
    case Accumulator::optional:
      // Ra = PC took the return above in these rows, so SP is the one bad value left to test.
      in.mark_unpredictable_if(operands_bad || ra == 13);
      break;
    case Accumulator::always_shown:
      in.mark_unpredictable_if(operands_bad);
      break;
    case Accumulator::always_checked:
      in.mark_unpredictable_if(operands_bad || bad_reg(ra));
      break;
  }
}

namespace {

// k holds op1 in its high digit and op2 in its low one. An unlisted value gives an empty view, on
// which the caller leaves the text alone.
std::string_view long_multiply_mnemonic(std::uint32_t k) {
  switch (k) {
    case 0x00:
      return "SMULL";
    case 0x20:
      return "UMULL";
    case 0x40:
      return "SMLAL";
    case 0x48:
      return "SMLALBB";
    case 0x49:
      return "SMLALBT";
    case 0x4A:
      return "SMLALTB";
    case 0x4B:
      return "SMLALTT";
    case 0x4C:
      return "SMLALD";
    case 0x4D:
      return "SMLALDX";
    case 0x5C:
      return "SMLSLD";
    case 0x5D:
      return "SMLSLDX";
    case 0x60:
      return "UMLAL";
    case 0x66:
      return "UMAAL";
    default:
      return {};
  }
}

}  // namespace

void decode_long_multiply_divide(ThumbInstruction& in) {
  // FB92 F1F3 gives op1 1 and op2 0xF, so k is 0x1F and the divide case takes it.
  const std::uint32_t k = (in.hw1_field(6, 4) << 4) | in.hw2_field(7, 4);
  const std::uint32_t rn = in.hw1_field(3, 0);
  const std::uint32_t rm = in.hw2_field(3, 0);
  const std::uint32_t rd_lo = in.hw2_field(15, 12);
  const std::uint32_t rd_hi = in.hw2_field(11, 8);

  // The divides have a single result, in hw2[11:8]. The field that is rd_lo elsewhere has to be
  // 15, or the encoding stays "UNDEFINED".
  if (k == 0x1F || k == 0x3F) {
    if (rd_lo != 0xF) return;
    in.decoded_text = thumb_concat(k == 0x1F ? "SDIV " : "UDIV ", register_operands({rd_hi, rn, rm}));
    in.mark_unpredictable_if(any_bad_reg({rd_hi, rn, rm}));
    return;
  }
  const std::string_view mnemonic = long_multiply_mnemonic(k);
  if (mnemonic.empty()) return;
  in.decoded_text = thumb_concat(mnemonic, " ", register_operands({rd_lo, rd_hi, rn, rm}));
  // The two halves of the 64-bit result cannot share a register, so equal destinations are marked
  // as well.
  in.mark_unpredictable_if(any_bad_reg({rd_lo, rd_hi, rn, rm}) || rd_lo == rd_hi);
}

}  // namespace kv::disasm::thumb

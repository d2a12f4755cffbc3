// 32-bit data processing on registers: register-controlled shifts, extends,
// byte reversal, parallel add and subtract and the saturating operations.
#include <array>

#include "thumb_instruction.h"

namespace kv::disasm::thumb {

namespace {

struct RegisterFields {
  std::uint32_t rn;
  std::uint32_t rd;
  std::uint32_t rm;
};

void extend(ThumbInstruction& in, const RegisterFields& f, std::uint32_t k) {
  static constexpr std::array<std::string_view, 6> accumulating = {"SXTAH",   "UXTAH", "SXTAB16",
                                                                   "UXTAB16", "SXTAB", "UXTAB"};
  static constexpr std::array<std::string_view, 6> plain = {"SXTH",   "UXTH", "SXTB16",
                                                            "UXTB16", "SXTB", "UXTB"};
  const std::uint32_t kind = k >> 4;
  // The rotation is shown as its field value, not as a bit count.
  const std::uint32_t rotation = in.hw2_field(5, 4);
  const DisasmText rotate = rotation == 0 ? DisasmText() : thumb_concat(",", hex_digits(rotation, 1));
  if (f.rn == 15) {
    in.decoded_text = thumb_concat(plain[kind], " ", register_operands({f.rd, f.rm}), rotate);
    in.mark_unpredictable_if(any_bad_reg({f.rd, f.rm}));
    return;
  }
  in.decoded_text = thumb_concat(accumulating[kind], " ", register_operands({f.rd, f.rn, f.rm}), rotate);
  in.mark_unpredictable_if(any_bad_reg({f.rd, f.rm}) || f.rn == 13);
}

std::string_view reverse_or_count_mnemonic(std::uint32_t k) {
  switch (k) {
    case 0x98:
      return "REV";
    case 0x99:
      return "REV16";
    case 0x9A:
      return "RBIT";
    case 0x9B:
      return "REVSH";
    case 0xB8:
      return "CLZ";
    default:
      return {};
  }
}

// The parallel mnemonic is a prefix by hw2[6:4] and an operation by hw1[6:4].
std::string_view parallel_prefix(std::uint32_t selector) {
  static constexpr std::array<std::string_view, 8> prefixes = {"S", "Q", "SH", "", "U", "UQ", "UH", ""};
  return prefixes[selector & 7u];
}

std::string_view parallel_operation(std::uint32_t row) {
  static constexpr std::array<std::string_view, 8> operations = {"ADD8", "ADD16", "ASX", "",
                                                                 "SUB8", "SUB16", "SAX", ""};
  return operations[row & 7u];
}

void parallel_or_saturating(ThumbInstruction& in, const RegisterFields& f, std::uint32_t k) {
  const bool marked = any_bad_reg({f.rd, f.rn, f.rm});
  // QADD, QDADD, QSUB and QDSUB read their operands as Rd,Rm,Rn: the
  // value subtracted or doubled is the one from the first halfword.
  static constexpr std::array<std::string_view, 4> saturating = {"QADD", "QDADD", "QSUB", "QDSUB"};
  if (k >= 0x88 && k <= 0x8B) {
    in.decoded_text = thumb_concat(saturating[k & 3u], " ", register_operands({f.rd, f.rm, f.rn}));
    in.mark_unpredictable_if(marked);
    return;
  }
  std::string_view prefix;
  std::string_view operation;
  if (k == 0xA8) {
    operation = "SEL";
  } else if (k >= 0x80 && (k & 0x8u) == 0) {
    prefix = parallel_prefix(k & 7u);
    operation = parallel_operation(k >> 4);
  }
  if (operation.empty() || (operation != "SEL" && prefix.empty())) return;
  in.decoded_text = thumb_concat(prefix, operation, " ", register_operands({f.rd, f.rn, f.rm}));
  in.mark_unpredictable_if(marked);
}

}  // namespace

void decode_register_data_processing(ThumbInstruction& in) {
  const RegisterFields f{in.hw1_field(3, 0), in.hw2_field(11, 8), in.hw2_field(3, 0)};
  const std::uint32_t k = (in.hw1_field(7, 4) << 4) | in.hw2_field(7, 4);

  if (k < 0x80 && (k & 0xFu) == 0) {
    // Register-controlled shifts never show an S suffix.
    in.decoded_text = thumb_concat(shift_name(k >> 5), " ", register_operands({f.rd, f.rn, f.rm}));
    in.mark_unpredictable_if(any_bad_reg({f.rd, f.rn, f.rm}));
    return;
  }
  if (k < 0x60 && (k & 0x8u)) return extend(in, f, k);
  if (const std::string_view mnemonic = reverse_or_count_mnemonic(k); !mnemonic.empty()) {
    in.decoded_text = thumb_concat(mnemonic, " ", register_operands({f.rd, f.rm}));
    in.mark_unpredictable_if(any_bad_reg({f.rd, f.rm}));
    return;
  }
  if (in.hw2_field(15, 12) == 0xF) parallel_or_saturating(in, f, k);
}

}  // namespace kv::disasm::thumb

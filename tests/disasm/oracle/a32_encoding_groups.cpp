#include "a32_encoding_groups.h"

#include <random>

namespace kv::disasm::oracle {

namespace {

std::uint32_t bits(std::uint32_t word, unsigned hi, unsigned lo) {
  return (word >> lo) & ((2u << (hi - lo)) - 1u);
}

// Data processing proper: op1 outside 10xx0, where the miscellaneous space lives.
bool outside_misc_space(std::uint32_t w) { return (bits(w, 24, 20) & 0b11001) != 0b10000; }

// Coprocessors 10 and 11 are the floating-point groups, swept on their own.
bool generic_coprocessor(std::uint32_t w) {
  const std::uint32_t cp = bits(w, 11, 8);
  return cp != 10 && cp != 11;
}

}  // namespace

// Patterns keep the should-be-one and should-be-zero bits of the sparser
// groups, so that the oracles decode most words instead of rejecting them.
const std::vector<EncodingGroup>& a32_encoding_groups() {
  static const std::vector<EncodingGroup> groups = {
      {"DataProcessingRegister", {{0x0E000010, 0x00000000}}, outside_misc_space},
      {"DataProcessingShiftedByRegister", {{0x0E000090, 0x00000010}}, outside_misc_space},
      {"DataProcessingImmediate",
       {{0x0E000000, 0x02000000}, {0x0DEF0000, 0x028F0000}, {0x0DEF0000, 0x024F0000}},
       outside_misc_space},
      {"MoveWideAndStatusImmediate",
       {{0x0FB00000, 0x03000000}, {0x0FB0F000, 0x0320F000}, {0x0FF0F000, 0x0360F000}}},
      {"Hints", {{0x0FFFFF00, 0x0320F000}, {0x0FFFFFF8, 0x0320F000}}},
      {"Miscellaneous",
       {{0x0FBF0FFF, 0x010F0000},                                                      // MRS
        {0x0FB0FFF0, 0x0120F000},                                                      // MSR (register)
        {0x0FB00EFF, 0x01000200},                                                      // MRS and MSR (banked)
        {0x0FFFFFC0, 0x012FFF00, [](std::uint32_t w) { return bits(w, 7, 4) >= 1; }},  // BX, BXJ, BLX
        {0x0FFF0FF0, 0x016F0F10},                                                      // CLZ
        {0x0F900FF0, 0x01000050},    // QADD, QSUB, QDADD, QDSUB
        {0xFFFFFFFF, 0xE160006E},    // ERET
        {0xFFF000F0, 0xE1200070},    // BKPT
        {0xFFF000F0, 0xE1400070},    // HVC
        {0x0FFFFFF0, 0x01600070}}},  // SMC
      {"HalfwordMultiply", {{0x0F900090, 0x01000080}}},
      {"Multiply", {{0x0F0000F0, 0x00000090}}},
      {"Synchronisation", {{0x0F000FF0, 0x01000F90}, {0x0F000FFF, 0x01000F9F}, {0x0FB00FF0, 0x01000090}}},
      {"ExtraLoadStore",
       {{0x0E000090, 0x00000090}, {0x0E0F0090, 0x000F0090}},
       [](std::uint32_t w) { return bits(w, 6, 5) != 0; }},
      {"LoadStoreWord", {{0x0E000000, 0x04000000}, {0x0E000010, 0x06000000}, {0x0E0F0000, 0x040F0000}}},
      {"Media",
       {{0x0E000010, 0x06000010},
        {0x0F800F10, 0x06000F10,
         [](std::uint32_t w) { return bits(w, 21, 20) != 0; }},  // parallel add/subtract
        {0x0F800010, 0x06800010},                                // pack, saturate
        {0x0F8003F0, 0x06800070},                                // extend, with and without accumulate
        {0x0F8F0F70, 0x068F0F30},                                // REV, REV16, RBIT, REVSH, SSAT16, USAT16
        {0x0FF00FF0, 0x06800FB0},                                // SEL
        {0x0F800010, 0x07000010},                                // signed multiplies and divides
        {0x0FF000F0, 0x07800010},                                // USAD8, USADA8
        {0x0FA00070, 0x07A00050},                                // SBFX, UBFX
        {0x0FE00070, 0x07C00010}}},                              // BFC, BFI
      {"BlockTransfer", {{0x0E000000, 0x08000000}, {0x0E0F0000, 0x080D0000}}},
      {"Branch", {{0x0E000000, 0x0A000000}}},
      {"Coprocessor", {{0x0E000000, 0x0C000000}, {0x0F000000, 0x0E000000}}, generic_coprocessor},
      {"SupervisorCall", {{0x0F000000, 0x0F000000}}},
      {"FloatingPointTransfers",
       {{0x0E000E00, 0x0C000A00},    // VLDM, VSTM, VLDR, VSTR
        {0x0FE00ED0, 0x0C400A10},    // VMOV of two registers
        {0x0F00EE1F, 0x0E000A10},    // VMOV, VMRS, VMSR with one core register
        {0x0F000F1F, 0x0E000B10}}},  // VMOV scalar and VDUP
      {"UnconditionalMisc",
       {{0xFFF1FE20, 0xF1000000,
         [](std::uint32_t w) { return bits(w, 17, 17) || bits(w, 4, 0) == 0; }},  // CPS
        {0xFFFFFDFF, 0xF1010000},                                                 // SETEND
        {0xFF70F000, 0xF450F000},                                                 // PLI (immediate)
        {0xFF30F000, 0xF510F000},                                                 // PLD, PLDW (immediate)
        {0xFFFFFF00, 0xF57FF000},                                                 // barriers and CLREX
        {0xFF70F010, 0xF650F000},                                                 // PLI (register)
        {0xFF30F010, 0xF710F000},                                                 // PLD, PLDW (register)
        {0xF8000000, 0xF0000000}},
       nullptr,
       false},
      {"UnconditionalBranchesAndReturns",
       {{0xFE50FFE0, 0xF84D0500},   // SRS
        {0xFE50FFFF, 0xF8100A00},   // RFE
        {0xFE000000, 0xFA000000}},  // BLX (immediate)
       nullptr,
       false},
      {"UnconditionalCoprocessor", {{0xFC000000, 0xFC000000}}, generic_coprocessor, false},
  };
  return groups;
}

std::vector<std::uint32_t> generate_words(const EncodingGroup& group, std::size_t count, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<std::uint32_t> words;
  words.reserve(count);
  while (words.size() < count) {
    const EncodingPattern& pattern = group.patterns[random() % group.patterns.size()];
    std::uint32_t word = (static_cast<std::uint32_t>(random()) & ~pattern.mask) | pattern.value;
    if (group.conditional) {
      const std::uint32_t cond = (random() % 4 == 0) ? static_cast<std::uint32_t>(random() % 14) : 0xEu;
      word = (word & 0x0FFFFFFFu) | (cond << 28);
    }
    if (group.accept && !group.accept(word)) continue;
    if (pattern.accept && !pattern.accept(word)) continue;
    words.push_back(word);
  }
  return words;
}

}  // namespace kv::disasm::oracle

#include "register_only_instructions.h"

namespace kvemu::cortex_m {
namespace {

bool narrow_miscellaneous(std::uint16_t h) {
  switch (h >> 8) {
    case 0xB0:  // ADD, SUB SP
    case 0xB2:  // SXTH, SXTB, UXTH, UXTB
    case 0xBC:  // POP
    case 0xBD:
      return true;
    case 0xBA:  // REV, REV16, REVSH; not HLT
      return ((h >> 6) & 3u) != 2u;
    case 0xBF:  // IT; of the hints only NOP
      return (h & 0xFu) != 0 || h == 0xBF00u;
    default:
      return (h & 0xF500u) == 0xB100u;  // CBZ, CBNZ
  }
}

bool narrow(std::uint16_t h) {
  if (h < 0x4800u) return true;  // shifts, add/sub, mov/cmp immediate, data processing, hi registers, BX, BLX
  if (h < 0x5000u) return true;  // LDR literal
  if (h < 0x6000u) return ((h >> 9) & 7u) >= 3u;  // register offset: LDRSB, LDR, LDRH, LDRB, LDRSH
  switch (h >> 11) {
    case 0x0D:  // LDR immediate
    case 0x0F:  // LDRB immediate
    case 0x11:  // LDRH immediate
    case 0x13:  // LDR SP-relative
    case 0x14:  // ADR
    case 0x15:  // ADD SP
    case 0x19:  // LDMIA
    case 0x1C:  // B
      return true;
    case 0x16:
    case 0x17:
      return narrow_miscellaneous(h);
    case 0x1A:
    case 0x1B:
      return ((h >> 8) & 0xFu) < 0xEu;  // conditional branch; not UDF, SVC
    default:
      return false;
  }
}

// Load multiple, dual, exclusive, table branch: only the plain loads and TBB/TBH.
bool wide_load_store_group(std::uint16_t f, std::uint16_t s) {
  const bool load = (f & 0x10u) != 0;
  const unsigned op1 = (f >> 7) & 3u;
  if ((f & 0x40u) == 0) return load && (op1 == 1u || op1 == 2u);  // LDM IA, DB
  const unsigned op2 = (f >> 4) & 3u;
  if (op1 == 1u && op2 == 1u) return (s & 0xFFE0u) == 0xF000u;       // TBB, TBH; not LDREXB/H
  return (op1 < 2u && op2 == 3u) || (op1 >= 2u && (op2 & 1u) != 0);  // LDRD
}

bool wide(std::uint16_t f, std::uint16_t s) {
  if ((f >> 11) == 0x1Eu) {
    if ((s & 0x8000u) == 0) return true;  // data processing, immediate
    const unsigned kind = s & 0x5000u;
    if (kind == 0x5000u || kind == 0x1000u) return true;  // BL, B.W
    return kind == 0 && ((f >> 6) & 0xFu) < 0xEu;         // conditional B.W; not MSR, MRS, hints, barriers
  }
  if ((f >> 9) == 0x75u) return true;                       // data processing, shifted register
  if ((f >> 8) == 0xFAu || (f >> 8) == 0xFBu) return true;  // data processing register, multiply, divide
  if ((f >> 9) == 0x7Cu) return (f & 0x10u) != 0;           // load single item
  if ((f >> 9) == 0x74u) return wide_load_store_group(f, s);
  return false;
}

}  // namespace

bool changes_only_registers(std::uint16_t first, std::uint16_t second, std::uint32_t size) {
  return size == 2 ? narrow(first) : size == 4 && wide(first, second);
}

}  // namespace kvemu::cortex_m

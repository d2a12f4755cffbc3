/* The edge cases of the KORA primitives with the results that their rules
 * state, family by family. Counts outside the operations' domain and NaN
 * conversions show the answers this library chose for them. */
#include "kora_edge_cases.h"

#include <float.h>
#include <math.h>
#include <string.h>

#include "kora.h"

/* Runs the primitives of kora.h on chosen operands and pairs each result with the value written
   beside the call. kora_edge_family clears the caller's structure and hands it to one fill
   function from a constant table; that function appends its cases through macros ending in
   add_case, and kora_edge_matches later judges a single case. Results travel as uint32_t, floats
   by their bits, so -0.0 and 0.0 stay distinct. Nothing is remembered between calls: the caller
   owns the filled structure. */
static uint32_t flt_bits(float v) {
  uint32_t u;
  memcpy(&u, &v, sizeof u);
  return u;
}

/* Copying the bytes avoids the aliasing trouble of a pointer cast, and lets a case build a NaN
   with a chosen payload. */
static float bits_flt(uint32_t u) {
  float v;
  memcpy(&v, &u, sizeof v);
  return v;
}

/* Keeps the pointer to the call text without copying it, so the text must outlive the family; the
   string literals the macros make do. */
static void add_case(KoraEdgeFamily *f, const char *call, KoraEdgeKind kind, uint32_t got, uint32_t expected) {
  KoraEdgeCase *c;
  /* A full family stays at its capacity and further cases are dropped silently, so raise
     KORA_EDGE_FAMILY_CAPACITY before a family outgrows it. */
  if (f->count >= KORA_EDGE_FAMILY_CAPACITY) return;
  c = &f->cases[f->count++];
  c->call = call;
  c->kind = kind;
  c->got = got;
  c->expected = expected;
}

/* The mask removes the sign extension of a negative F16, so a wanted value may be signed or a bit
   pattern: -32768 and 0x8000 both store 0x8000. #call keeps the source spelling, and the macros
   expect the family pointer to be named f. */
#define Q15(call, want) add_case(f, #call, KORA_EDGE_Q15, (uint32_t)(call)&0xFFFFu, (uint32_t)(want)&0xFFFFu)
#define Q31(call, want) add_case(f, #call, KORA_EDGE_Q31, (uint32_t)(call), (uint32_t)(want))
#define COUNT(call, want) add_case(f, #call, KORA_EDGE_COUNT, (uint32_t)(call), (uint32_t)(want))
#define FLT_BITS(call, want) add_case(f, #call, KORA_EDGE_FLT, flt_bits(call), flt_bits(want))
/* The stored NAN only marks the expectation: kora_edge_matches accepts any NaN, since the sign and
   payload of a generated one vary between processors. */
#define ANY_NAN(call) add_case(f, #call, KORA_EDGE_FLT, flt_bits(call), flt_bits(NAN))

/* Its square, 1 + 2^-11 + 2^-24, needs 25 significant bits; a single holds 24, so a product
   rounded to single ends at 1 + 2^-11. */
static const float kOnePlus2m12 = 0x1.001p0f;        /* 1 + 2^-12 */
static const float kMac2m11Plus2m24 = 0x1.0008p-11f; /* 2^-11 + 2^-24, (1 + 2^-12)^2 - 1 */

static void products(KoraEdgeFamily *f) {
  Q31(KORA_MulSat_F32(INT32_MIN, INT32_MIN), 0x7FFFFFFF);
  Q31(KORA_Mul_F32(INT32_MIN, INT32_MIN), 0x80000000u);
  /* The exact product -1 shifted right by 31 rounds toward minus infinity and stays -1; truncation
     toward zero would give 0. */
  Q31(KORA_Mul_F32(1, -1), -1);
  Q15(KORA_Mul_F16(-1, 1), -1);
  Q15(KORA_Mul_F16(1, 1), 0);
  Q15(KORA_Mul_F16(-32768, -32768), -32768);
  Q15(KORA_MulSat_F16(-32768, -32768), 32767);
  Q31(KORA_Mul_F32F16F16(-32768, -32768), 0x80000000u);
  Q31(KORA_MulSat_F32F16F16(-32768, -32768), 0x7FFFFFFF);
  FLT_BITS(KORA_Mul_FLT(FLT_MAX, 2.0f), INFINITY);
}

static void absolute_and_negation(KoraEdgeFamily *f) {
  Q15(KORA_Abs_F16(-32768), -32768);
  Q15(KORA_AbsSat_F16(-32768), 32767);
  Q31(KORA_Abs_F32(INT32_MIN), 0x80000000u);
  Q31(KORA_AbsSat_F32(INT32_MIN), 0x7FFFFFFF);
  Q15(KORA_Neg_F16(-32768), -32768);
  Q15(KORA_NegSat_F16(-32768), 32767);
  Q31(KORA_Neg_F32(INT32_MIN), 0x80000000u);
  Q31(KORA_NegSat_F32(INT32_MIN), 0x7FFFFFFF);
  FLT_BITS(KORA_Abs_FLT(-0.0f), -0.0f);
  FLT_BITS(KORA_Abs_FLT(-2.5f), 2.5f);
  FLT_BITS(KORA_Neg_FLT(0.0f), -0.0f);
  /* NaN results are checked as Q31 because an FLT case would pass with any NaN. Here the payload
     must survive, and only the negation may flip the sign bit. */
  Q31(flt_bits(KORA_Abs_FLT(bits_flt(0xFFC00001u))), 0xFFC00001u);
  Q31(flt_bits(KORA_Neg_FLT(bits_flt(0x7FC00001u))), 0xFFC00001u);
}

static void sums(KoraEdgeFamily *f) {
  Q15(KORA_AddSat_F16(32767, 1), 32767);
  Q15(KORA_Add_F16(32767, 1), -32768);
  Q15(KORA_SubSat_F16(-32768, 1), -32768);
  Q31(KORA_SubSat_F32(INT32_MIN, 1), 0x80000000u);
  Q31(KORA_AddSat_F32(0x7FFFFFFF, 1), 0x7FFFFFFF);
  Q31(KORA_Sub_F32(INT32_MIN, 1), 0x7FFFFFFF);
  Q15(KORA_Add_F16(0x6000, 0x4000), 0xA000); /* angles: 0.75 pi + 0.5 pi = -0.75 pi */
  Q31(KORA_Add_F32(0x60000000, 0x40000000), 0xA0000000u);
  FLT_BITS(KORA_Sub_FLT(1.0f, 0.25f), 0.75f);
  ANY_NAN(KORA_Add_FLT(INFINITY, -INFINITY));
}

static void multiply_accumulates(KoraEdgeFamily *f) {
  /* In Q31 this is 0 - 2 = -2, whose upper half is -1; Mnac below forms 2 - 0 = 2, whose upper
     half is 0. */
  Q15(KORA_Msu_F16(0, 1, 1), -1); /* a - ceil(b c / 2^15) */
  Q15(KORA_Mnac_F16(0, 1, 1), 0);
  Q15(KORA_Mac_F16(0, 1, 1), 0);
  Q15(KORA_Mac_F16(0, -32768, -32768), -32768);
  Q15(KORA_MacSat_F16(0, -32768, -32768), 32767);
  Q15(KORA_MacSat_F16(32767, 32767, 32767), 32767);
  Q31(KORA_Mac_F32F16F16(0, -32768, -32768), 0x80000000u);
  Q31(KORA_MacSat_F32F16F16(0, -32768, -32768), 0x7FFFFFFF);
  Q31(KORA_Mnac_F32F16F16(1, 0, 0), -1);
  Q31(KORA_Msu_F32(0, 1, -1), 1); /* the product is truncated first */
  /* The product is 0x20000000 and does not saturate; the sum does. In the next case the product
     itself is clamped. */
  Q31(KORA_MacSat_F32(0x7FFFFFFF, 0x40000000, 0x40000000), 0x7FFFFFFF);
  Q31(KORA_MacSat_F32(0, INT32_MIN, INT32_MIN), 0x7FFFFFFF);
  FLT_BITS(KORA_Mac_FLT(1.0f, 2.0f, 3.0f), 7.0f);
  FLT_BITS(KORA_Msu_FLT(1.0f, 2.0f, 3.0f), -5.0f);
  FLT_BITS(KORA_Mnac_FLT(1.0f, 2.0f, 3.0f), 5.0f);
  /* One rounding: the single product would lose the 2^-24. */
  FLT_BITS(KORA_Mac_FLT(-1.0f, kOnePlus2m12, kOnePlus2m12), kMac2m11Plus2m24);
}

static void two_product_sums(KoraEdgeFamily *f) {
  Q15(KORA_VMac_F16(-32768, -32768, -32768, -32768), -1); /* 2 x 0x7FFFFFFF wraps to -2 */
  Q31(KORA_VMac_F32F16F16(-32768, -32768, -32768, -32768), -2);
  Q31(KORA_VMac_F32(INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN), -2);
  Q31(KORA_VMac_F32(0x40000000, 0x40000000, 0x40000000, 0x40000000), 0x40000000);
  /* The rounded products sum to 2^-11, and the error term of the first product restores the lost
     2^-24. */
  FLT_BITS(KORA_VMac_FLT(kOnePlus2m12, kOnePlus2m12, -1.0f, 1.0f), kMac2m11Plus2m24);
  /* The infinite sum must be returned before the error terms are added, as infinity minus infinity
     would make it NaN. */
  FLT_BITS(KORA_VMac_FLT(INFINITY, 1.0f, 0.0f, 0.0f), INFINITY);
  FLT_BITS(KORA_VMac_FLT(FLT_MAX, 2.0f, 1.0f, 1.0f), INFINITY);
  ANY_NAN(KORA_VMac_FLT(INFINITY, 1.0f, -INFINITY, 1.0f));
}

static void shifts(KoraEdgeFamily *f) {
  Q15(KORA_ShBiSat_F16(0x4000, 1), 0x7FFF);
  /* -32770 wraps to 32766, which shifts back to 16383 rather than -16385, so the extreme of a's
     sign is returned. */
  Q15(KORA_ShBiSat_F16(-16385, 1), -32768);
  Q15(KORA_ShBi_F16(-4, -1), -2);
  Q31(KORA_ShLSat_F32(1, 31), 0x7FFFFFFF);
  Q31(KORA_ShL_F32(1, 31), 0x80000000u);
  Q31(KORA_ShLSat_F32(0x40000000, 1), 0x7FFFFFFF);
  /* -2^31 fits exactly, so this is the shifted value; the next operand, one lower, reaches the
     same pattern by saturating. */
  Q31(KORA_ShLSat_F32(-0x40000000, 1), 0x80000000u);
  Q31(KORA_ShLSat_F32(-0x40000001, 1), 0x80000000u);
  Q31(KORA_ShBi_F32(0x40000000, 1), 0x80000000u);
  Q31(KORA_ShBiSat_F32(-3, -1), -2);
  /* Counts outside the domain. */
  Q15(KORA_ShL_F16(1, 16), 0);
  Q15(KORA_ShR_F16(-5, 16), -1);
  Q31(KORA_ShL_F32(1, 32), 0);
  Q31(KORA_ShR_F32(-5, 40), -1);
  Q31(KORA_ShR_F32(5, 65535), 0);
  Q31(KORA_ShLSat_F32(1, 40), 0x7FFFFFFF);
  Q31(KORA_ShLSat_F32(0, 40), 0);
  Q15(KORA_ShBiSat_F16(-1, 20), -32768);
  /* The count is negated in 32 bits, where 32768 is representable, and then capped at 31. */
  Q31(KORA_ShBi_F32(-1, -32768), -1);
  Q31(KORA_ShBi_F32(3, 32), 0);
}

static void rounding(KoraEdgeFamily *f) {
  Q15(KORA_Round_F16(0x7FFF, 4), 0x7FF0);
  Q15(KORA_Round_F16(0x0008, 4), 0x0010);
  Q15(KORA_Round_F16(-8, 4), 0);
  Q15(KORA_Round_F16(0x1234, 0), 0x1234);
  Q15(KORA_Round_F16(-32768, 15), -32768);
  /* 0x4000 + 0x4000 is clamped to 0x7FFF, and clearing the 15 low bits leaves 0. The clamp comes
     before the clearing, so a rounded result can fall far below the operand. */
  Q15(KORA_Round_F16(0x4000, 15), 0);
  Q31(KORA_Round_F32(0x7FFFFFFF, 8), 0x7FFFFF00);
  Q31(KORA_Round_F32(0x80, 8), 0x100);
  Q31(KORA_Round_F32(-0x81, 8), -0x100);
  Q31(KORA_Round_F32(INT32_MIN, 31), 0x80000000u);
  Q15(KORA_Round_F16(-32768, 16), 0); /* counts outside the domain */
  Q31(KORA_Round_F32(-1, 32), 0);
  Q15(KORA_RndSat_F16F32(0x7FFF8000), 0x7FFF);
  Q15(KORA_RndSat_F16F32(0x00008000), 1);
  Q15(KORA_RndSat_F16F32(-0x8000), 0);
  Q15(KORA_RndSat_F16F32(-0x8001), -1);
  Q15(KORA_RndSat_F16F32(INT32_MIN), -32768);
}

static void division(KoraEdgeFamily *f) {
  Q15(KORA_Div_F16(16384, 32767), 16384);
  Q15(KORA_Div_F16(1, 0), 32767);
  Q15(KORA_Div_F16(0, 0), -32768);
  Q15(KORA_Div_F16(-32768, -32768), -32768);
  Q31(KORA_Div_F32(0x20000000, 0x40000000), 0x40000000);
  Q31(KORA_Div_F32(0, 0), 0x80000000u);
  /* Outside |a| < |b|: normalising by 1 turns a into 0x80000000, the quotient by 0x4000 is -2^17,
     and the final shift saturates to the negative extreme although both operands are positive. */
  Q31(KORA_Div_F32(0x40000000, 0x20000000), 0x80000000u);
  Q15(KORA_DivSat_F16(-32768, -32768), 32767);
  Q15(KORA_DivSat_F16(-32768, 32767), -32768);
  Q15(KORA_DivSat_F16(32767, -32768), -32768);
  Q15(KORA_DivSat_F16(0, 5), 0);
  Q15(KORA_DivSat_F16(0, 0), -32768);
  Q15(KORA_DivSat_F16(16384, -32768), -16384);
  /* Zero over zero differs by format: here the equal signs select the maximum, while
     KORA_DivSat_F16 gives the minimum. */
  Q31(KORA_DivSat_F32(0, 0), 0x7FFFFFFF);
  Q31(KORA_DivSat_F32(-5, 0), 0x80000000u);
  Q31(KORA_DivSat_F32(INT32_MIN, INT32_MIN), 0x7FFFFFFF);
  Q31(KORA_DivSat_F32(0x20000000, 0x40000000), 0x40000000);
  /* The magnitude quotient is 0x8000, shifted to 0x40000000 and then complemented, one below the
     exact -0x40000000. */
  Q31(KORA_DivSat_F32(-0x20000000, 0x40000000), 0xBFFFFFFFu);
  Q31(KORA_DivSat_F32(-1, 0x40000000), 0xFFFFFFFFu); /* the complement of a zero magnitude */
  FLT_BITS(KORA_Div_FLT(1.0f, 0.0f), INFINITY);
  ANY_NAN(KORA_Div_FLT(0.0f, 0.0f));
}

static void normalisation(KoraEdgeFamily *f) {
  COUNT(KORA_Norm_F16(0), 0);
  COUNT(KORA_Norm_F16(1), 14);
  /* All 16 bits of -1 equal its sign, leaving 15 redundant ones; 0 is defined as 0 instead. */
  COUNT(KORA_Norm_F16(-1), 15);
  COUNT(KORA_Norm_F16(-2), 14);
  COUNT(KORA_Norm_F16(0x4000), 0);
  COUNT(KORA_Norm_F16(-32768), 0);
  COUNT(KORA_Norm_F16(255), 7);
  COUNT(KORA_Norm_F16(-256), 7);
  COUNT(KORA_Norm_F32(0), 0);
  COUNT(KORA_Norm_F32(1), 30);
  COUNT(KORA_Norm_F32(-1), 31);
  COUNT(KORA_Norm_F32(0x00FF0000), 7);
  COUNT(KORA_Norm_F32(INT32_MIN), 0);
}

static void conversions(KoraEdgeFamily *f) {
  Q31(KORA_Convert_F32F16(0x4000, 0x4000), 0x20000000);
  /* A negative scale divides by its magnitude, and -32768 counts as 32767: 2^31 / 0xFFFE = 0x8001,
     shifted left by 15. */
  Q31(KORA_Convert_F32F16(0x4000, -32768), 0x40008000); /* DivSat_F32(0x40000000, 0x7FFF0000) */
  Q31(KORA_Convert_F32F16(-0x4000, -0x4000), 0x80000000u);
  FLT_BITS(KORA_Convert_FLTF16(100, -100), 1.0f);
  FLT_BITS(KORA_Convert_FLTF16(-100, -100), -1.0f);
  FLT_BITS(KORA_Convert_FLTF16(-32768, -32768), -1.0f);
  FLT_BITS(KORA_Convert_FLTF16(32767, -32768), 1.0f);
  FLT_BITS(KORA_Convert_FLTF16(0x4000, 0x4000), 0.25f);
  FLT_BITS(KORA_Convert_FLTF32(0x40000000, 0x40000000), 0.25f);
  FLT_BITS(KORA_Convert_FLTF32(1, -2), 0.5f);
  FLT_BITS(KORA_Convert_FLTF32(INT32_MIN, INT32_MIN), -1.0f);
  /* From float, a negative scale multiplies: 0.5 x -1.0 = -0.5, not a division. */
  Q15(KORA_Convert_F16FLT(0.5f, -1.0f), -16384);
  Q31(KORA_Convert_F32FLT(0.5f, 0.5f), 0x20000000);
  Q15(KORA_ConvertPU_F16FLT(1.0f), 0x7FFF);
  Q15(KORA_ConvertPU_F16FLT(-1.0f), -32768);
  Q15(KORA_ConvertPU_F16FLT(-0.99999f), -32767);
  Q31(KORA_ConvertPU_F32FLT(0.5f), 0x40000000);
  Q31(KORA_ConvertPU_F32FLT(-INFINITY), 0x80000000u);
  Q15(KORA_ConvertPU_F16FLT(NAN), 0); /* NaN: the answer chosen once */
  Q31(KORA_Convert_F32FLT(NAN, 1.0f), 0);
  Q31(KORA_ConvertPU_F32F16(-1), 0xFFFF0000u);
  FLT_BITS(KORA_ConvertPU_FLTF16(-32768), -1.0f);
  FLT_BITS(KORA_ConvertPU_FLTF32(0x7FFFFFFF), 1.0f); /* the nearest single */
  Q15(KORA_Trunc_F16F32(-1), -1);
}

typedef struct FamilyEntry {
  const char *name;
  void (*fill)(KoraEdgeFamily *);
} FamilyEntry;

/* The position here is the index callers pass, so reordering changes the order of the printed
   families; a new entry is counted automatically. */
static const FamilyEntry kFamilies[] = {
    {"products", products},
    {"absolute value and negation", absolute_and_negation},
    {"sums and differences", sums},
    {"multiply-accumulate", multiply_accumulates},
    {"two-product sums", two_product_sums},
    {"shifts", shifts},
    {"rounding", rounding},
    {"division", division},
    {"normalisation", normalisation},
    {"conversions", conversions},
};

unsigned kora_edge_family_count(void) { return (unsigned)(sizeof kFamilies / sizeof kFamilies[0]); }

void kora_edge_family(unsigned index, KoraEdgeFamily *out) {
  /* The fill functions append at count, so it must start at 0. An index out of range leaves a null
     name and no cases. */
  memset(out, 0, sizeof *out);
  if (index >= kora_edge_family_count()) return;
  out->name = kFamilies[index].name;
  kFamilies[index].fill(out);
}

int kora_edge_matches(const KoraEdgeCase *c) {
  /* The kind is tested first because integer patterns can look like NaN: Q31 -1 is 0xFFFFFFFF and
     must match exactly. */
  if (c->kind == KORA_EDGE_FLT && isnan(bits_flt(c->expected)) && isnan(bits_flt(c->got))) return 1;
  return c->got == c->expected;
}

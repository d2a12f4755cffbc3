/* Vectors of the KORA primitives: every operation over the edge corpora
 * (printed case by case) and over a seeded sweep (one digest each). */
#include "kora.h"
#include "oxvec.h"

enum { SWEEP = 1 << 15, TERNARY_EDGES = 8 };

typedef F16 (*F16Binary)(F16, F16);
typedef F32 (*F32F16Binary)(F16, F16);
typedef F32 (*F32Binary)(F32, F32);
typedef F16 (*F16Unary)(F16);
typedef F32 (*F32Unary)(F32);
typedef F16 (*F16Shift)(F16, uint16_t);
typedef F32 (*F32Shift)(F32, uint16_t);

/* Quotients are meant for |a| < |b|; most sweep cases are drawn there. */
static void pick_quotient16(F16* a, F16* b) {
  *a = oxvec_pick16();
  *b = oxvec_pick16();
  if ((oxvec_rand32() & 3u) != 0 && KORA_AbsSat_F16(*a) > KORA_AbsSat_F16(*b)) {
    F16 t = *a;
    *a = *b;
    *b = t;
  }
}

static void pick_quotient32(F32* a, F32* b) {
  *a = oxvec_pick32();
  *b = oxvec_pick32();
  if ((oxvec_rand32() & 3u) != 0 && KORA_AbsSat_F32(*a) > KORA_AbsSat_F32(*b)) {
    F32 t = *a;
    *a = *b;
    *b = t;
  }
}

static void case_16_16(const char* op, F16Binary f, F16 a, F16 b) {
  oxvec_case(op);
  oxvec_in16(a);
  oxvec_in16(b);
  oxvec_out16(f(a, b));
  oxvec_end();
}

static void f16_binary(const char* op, F16Binary f, int quotient) {
  unsigned i, j;
  uint32_t k;
  for (i = 0; i < oxvec_edges16_count; ++i)
    for (j = 0; j < oxvec_edges16_count; ++j) case_16_16(op, f, oxvec_edges16[i], oxvec_edges16[j]);
  oxvec_sweep_begin(op, SWEEP);
  for (k = 0; k < SWEEP; ++k) {
    F16 a, b;
    if (quotient) {
      pick_quotient16(&a, &b);
    } else {
      a = oxvec_pick16();
      b = oxvec_pick16();
    }
    case_16_16(op, f, a, b);
  }
  oxvec_sweep_end();
}

static void case_32_16(const char* op, F32F16Binary f, F16 a, F16 b) {
  oxvec_case(op);
  oxvec_in16(a);
  oxvec_in16(b);
  oxvec_out32(f(a, b));
  oxvec_end();
}

static void f32_of_f16_binary(const char* op, F32F16Binary f) {
  unsigned i, j;
  uint32_t k;
  for (i = 0; i < oxvec_edges16_count; ++i)
    for (j = 0; j < oxvec_edges16_count; ++j) case_32_16(op, f, oxvec_edges16[i], oxvec_edges16[j]);
  oxvec_sweep_begin(op, SWEEP);
  for (k = 0; k < SWEEP; ++k) {
    F16 a = oxvec_pick16();
    case_32_16(op, f, a, oxvec_pick16());
  }
  oxvec_sweep_end();
}

static void case_32_32(const char* op, F32Binary f, F32 a, F32 b) {
  oxvec_case(op);
  oxvec_in32(a);
  oxvec_in32(b);
  oxvec_out32(f(a, b));
  oxvec_end();
}

static void f32_binary(const char* op, F32Binary f, int quotient) {
  unsigned i, j;
  uint32_t k;
  for (i = 0; i < oxvec_edges32_count; ++i)
    for (j = 0; j < oxvec_edges32_count; ++j) case_32_32(op, f, oxvec_edges32[i], oxvec_edges32[j]);
  oxvec_sweep_begin(op, SWEEP);
  for (k = 0; k < SWEEP; ++k) {
    F32 a, b;
    if (quotient) {
      pick_quotient32(&a, &b);
    } else {
      a = oxvec_pick32();
      b = oxvec_pick32();
    }
    case_32_32(op, f, a, b);
  }
  oxvec_sweep_end();
}

/* The sweep of a 16-bit unary operation is exhaustive. */
static void f16_unary(const char* op, F16Unary f) {
  unsigned i;
  int32_t a;
  for (i = 0; i < oxvec_edges16_count; ++i) {
    oxvec_case(op);
    oxvec_in16(oxvec_edges16[i]);
    oxvec_out16(f(oxvec_edges16[i]));
    oxvec_end();
  }
  oxvec_sweep_begin(op, 0x10000);
  for (a = INT16_MIN; a <= INT16_MAX; ++a) {
    oxvec_case(op);
    oxvec_in16(a);
    oxvec_out16(f((F16)a));
    oxvec_end();
  }
  oxvec_sweep_end();
}

static void case_32(const char* op, F32Unary f, int result16, F32 a) {
  oxvec_case(op);
  oxvec_in32(a);
  if (result16) {
    oxvec_out16(f(a));
  } else {
    oxvec_out32(f(a));
  }
  oxvec_end();
}

/* result16: the operation gives a Q15 value (or a count) in an F32. */
static void f32_unary(const char* op, F32Unary f, int result16) {
  unsigned i;
  uint32_t k;
  for (i = 0; i < oxvec_edges32_count; ++i) case_32(op, f, result16, oxvec_edges32[i]);
  oxvec_sweep_begin(op, SWEEP);
  for (k = 0; k < SWEEP; ++k) case_32(op, f, result16, oxvec_pick32());
  oxvec_sweep_end();
}

static void case_shift16(const char* op, F16Shift f, F16 a, uint16_t n) {
  oxvec_case(op);
  oxvec_in16(a);
  oxvec_in16(n);
  oxvec_out16(f(a, n));
  oxvec_end();
}

static void f16_shift(const char* op, F16Shift f) {
  unsigned i;
  uint16_t n;
  uint32_t k;
  for (i = 0; i < oxvec_edges16_count; ++i)
    for (n = 0; n <= 15; ++n) case_shift16(op, f, oxvec_edges16[i], n);
  oxvec_sweep_begin(op, SWEEP);
  for (k = 0; k < SWEEP; ++k) {
    F16 a = oxvec_pick16();
    case_shift16(op, f, a, (uint16_t)(oxvec_rand32() % 16u));
  }
  oxvec_sweep_end();
}

static void case_shift32(const char* op, F32Shift f, F32 a, uint16_t n) {
  oxvec_case(op);
  oxvec_in32(a);
  oxvec_in16(n);
  oxvec_out32(f(a, n));
  oxvec_end();
}

static void f32_shift(const char* op, F32Shift f) {
  unsigned i;
  uint16_t n;
  uint32_t k;
  for (i = 0; i < oxvec_edges32_count; ++i)
    for (n = 0; n <= 31; ++n) case_shift32(op, f, oxvec_edges32[i], n);
  oxvec_sweep_begin(op, SWEEP);
  for (k = 0; k < SWEEP; ++k) {
    F32 a = oxvec_pick32();
    case_shift32(op, f, a, (uint16_t)(oxvec_rand32() % 32u));
  }
  oxvec_sweep_end();
}

static void case_bishift16(F16 a, int16_t n) {
  oxvec_case("KORA_ShBiSat_F16");
  oxvec_in16(a);
  oxvec_in16(n);
  oxvec_out16(KORA_ShBiSat_F16(a, n));
  oxvec_end();
}

static void case_bishift32(F32 a, int16_t n) {
  oxvec_case("KORA_ShBiSat_F32");
  oxvec_in32(a);
  oxvec_in16(n);
  oxvec_out32(KORA_ShBiSat_F32(a, n));
  oxvec_end();
}

static void bidirectional_shifts(void) {
  unsigned i;
  int16_t n;
  uint32_t k;
  for (i = 0; i < oxvec_edges16_count; ++i)
    for (n = -15; n <= 15; ++n) case_bishift16(oxvec_edges16[i], n);
  oxvec_sweep_begin("KORA_ShBiSat_F16", SWEEP);
  for (k = 0; k < SWEEP; ++k) {
    F16 a = oxvec_pick16();
    case_bishift16(a, (int16_t)((int32_t)(oxvec_rand32() % 31u) - 15));
  }
  oxvec_sweep_end();
  for (i = 0; i < oxvec_edges32_count; ++i)
    for (n = -31; n <= 31; ++n) case_bishift32(oxvec_edges32[i], n);
  oxvec_sweep_begin("KORA_ShBiSat_F32", SWEEP);
  for (k = 0; k < SWEEP; ++k) {
    F32 a = oxvec_pick32();
    case_bishift32(a, (int16_t)((int32_t)(oxvec_rand32() % 63u) - 31));
  }
  oxvec_sweep_end();
}

static void case_mac16(F16 a, F16 b, F16 c) {
  oxvec_case("KORA_Mac_F16");
  oxvec_in16(a);
  oxvec_in16(b);
  oxvec_in16(c);
  oxvec_out16(KORA_Mac_F16(a, b, c));
  oxvec_end();
}

static void case_mac32(F32 a, F32 b, F32 c) {
  oxvec_case("KORA_Mac_F32");
  oxvec_in32(a);
  oxvec_in32(b);
  oxvec_in32(c);
  oxvec_out32(KORA_Mac_F32(a, b, c));
  oxvec_end();
}

/* The corpora's first TERNARY_EDGES values hold 0, +-1, +-2 and +-0.5; the
 * extremes come from the step below them. */
static void multiply_accumulates(void) {
  static const F16 extremes16[] = {0x7FFF, INT16_MIN};
  static const F32 extremes32[] = {0x7FFFFFFF, INT32_MIN};
  unsigned i, j, l;
  uint32_t k;
  for (i = 0; i < TERNARY_EDGES + 2; ++i)
    for (j = 0; j < TERNARY_EDGES + 2; ++j)
      for (l = 0; l < TERNARY_EDGES + 2; ++l) {
        F16 a = i < TERNARY_EDGES ? oxvec_edges16[i] : extremes16[i - TERNARY_EDGES];
        F16 b = j < TERNARY_EDGES ? oxvec_edges16[j] : extremes16[j - TERNARY_EDGES];
        F16 c = l < TERNARY_EDGES ? oxvec_edges16[l] : extremes16[l - TERNARY_EDGES];
        F32 a32 = i < TERNARY_EDGES ? oxvec_edges32[i] : extremes32[i - TERNARY_EDGES];
        F32 b32 = j < TERNARY_EDGES ? oxvec_edges32[j] : extremes32[j - TERNARY_EDGES];
        F32 c32 = l < TERNARY_EDGES ? oxvec_edges32[l] : extremes32[l - TERNARY_EDGES];
        case_mac16(a, b, c);
        case_mac32(a32, b32, c32);
      }
  oxvec_sweep_begin("KORA_Mac_F16", SWEEP);
  for (k = 0; k < SWEEP; ++k) {
    F16 a = oxvec_pick16();
    F16 b = oxvec_pick16();
    case_mac16(a, b, oxvec_pick16());
  }
  oxvec_sweep_end();
  oxvec_sweep_begin("KORA_Mac_F32", SWEEP);
  for (k = 0; k < SWEEP; ++k) {
    F32 a = oxvec_pick32();
    F32 b = oxvec_pick32();
    case_mac32(a, b, oxvec_pick32());
  }
  oxvec_sweep_end();
}

/* Adapters that give the narrowing and counting operations one signature. */
static F32 rndsat(F32 a) { return KORA_RndSat_F16F32(a); }
static F32 trunc16(F32 a) { return KORA_Trunc_F16F32(a); }
static F32 norm32(F32 a) { return KORA_Norm_F32(a); }
static F16 norm16(F16 a) { return (F16)KORA_Norm_F16(a); }

static void conversions(void) {
  unsigned i;
  f32_unary("KORA_RndSat_F16F32", rndsat, 1);
  f32_unary("KORA_Trunc_F16F32", trunc16, 1);
  for (i = 0; i < oxvec_edges16_count; ++i) {
    oxvec_case("KORA_ConvertPU_F32F16");
    oxvec_in16(oxvec_edges16[i]);
    oxvec_out32(KORA_ConvertPU_F32F16(oxvec_edges16[i]));
    oxvec_end();
  }
}

void oxvec_group_kora(void) {
  f16_binary("KORA_Add_F16", KORA_Add_F16, 0);
  f16_binary("KORA_Sub_F16", KORA_Sub_F16, 0);
  f16_binary("KORA_AddSat_F16", KORA_AddSat_F16, 0);
  f16_binary("KORA_SubSat_F16", KORA_SubSat_F16, 0);
  f16_binary("KORA_Mul_F16", KORA_Mul_F16, 0);
  f16_binary("KORA_MulSat_F16", KORA_MulSat_F16, 0);
  f16_binary("KORA_Div_F16", KORA_Div_F16, 1);
  f32_of_f16_binary("KORA_Mul_F32F16F16", KORA_Mul_F32F16F16);
  f32_of_f16_binary("KORA_MulSat_F32F16F16", KORA_MulSat_F32F16F16);
  f16_unary("KORA_Neg_F16", KORA_Neg_F16);
  f16_unary("KORA_NegSat_F16", KORA_NegSat_F16);
  f16_unary("KORA_Abs_F16", KORA_Abs_F16);
  f16_unary("KORA_AbsSat_F16", KORA_AbsSat_F16);
  f16_unary("KORA_Norm_F16", norm16);
  f16_shift("KORA_ShR_F16", KORA_ShR_F16);
  f16_shift("KORA_ShL_F16", KORA_ShL_F16);

  f32_binary("KORA_Add_F32", KORA_Add_F32, 0);
  f32_binary("KORA_AddSat_F32", KORA_AddSat_F32, 0);
  f32_binary("KORA_SubSat_F32", KORA_SubSat_F32, 0);
  f32_binary("KORA_Mul_F32", KORA_Mul_F32, 0);
  f32_binary("KORA_MulSat_F32", KORA_MulSat_F32, 0);
  f32_binary("KORA_Div_F32", KORA_Div_F32, 1);
  f32_binary("KORA_DivSat_F32", KORA_DivSat_F32, 1);
  f32_unary("KORA_Neg_F32", KORA_Neg_F32, 0);
  f32_unary("KORA_NegSat_F32", KORA_NegSat_F32, 0);
  f32_unary("KORA_Abs_F32", KORA_Abs_F32, 0);
  f32_unary("KORA_AbsSat_F32", KORA_AbsSat_F32, 0);
  f32_unary("KORA_Norm_F32", norm32, 1);
  f32_shift("KORA_ShR_F32", KORA_ShR_F32);
  f32_shift("KORA_ShL_F32", KORA_ShL_F32);
  f32_shift("KORA_ShLSat_F32", KORA_ShLSat_F32);

  bidirectional_shifts();
  multiply_accumulates();
  conversions();
}

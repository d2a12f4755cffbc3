/* Vectors of the KORA float forms and the conversions between float and the
 * fractional formats. The float forms give the same bits on every build, so
 * unlike other float results theirs go into sweeps, as bit patterns; a NaN's
 * payload is part of no rule (cores differ in it) and every NaN is printed
 * as one NaN, except in the results of the sign operations, which keep it. */
#include "kora.h"
#include "oxvec.h"

/* Runs the KORA float operations and conversions over fixed edge operands and seeded random ones,
   handing operands and results to the runner. Edge cases run outside a sweep and are printed line
   by line; cases between oxvec_sweep_begin and oxvec_sweep_end go into one digest. A case is
   oxvec_case, operands, results, then oxvec_end, and a sweep has to end as many cases as it
   announced. oxvec_sweep_begin also seeds the generator behind pick_float, so the number and order
   of draws are part of the expected digest. */
enum { SWEEP = 1 << 14, FLOAT_EDGES = 20 };

/* Positions matter: flt_ternary and two_product_sum pick entries by index and pick_float reduces
   modulo FLOAT_EDGES, so reordering or adding entries changes their operands and the digests. */
static const uint32_t kFloatEdges[FLOAT_EDGES] = {
    0x00000000u, 0x80000000u, 0x00000001u, 0x00800000u, 0x30000000u, /* 0, -0, subnormal, FLT_MIN, 2^-31 */
    0x38000000u, 0x3F000000u, 0x3F7FFFFFu, 0x3F800000u, 0xBF800000u, /* 2^-15, 0.5, below 1, +-1 */
    0x3F800001u, 0xBF7FFF58u, 0x40490FDBu, 0x47000000u, 0x7F7FFFFFu, /* above 1, -0.99999, pi, 32768, max */
    0xFF7FFFFFu, 0x7F800000u, 0xFF800000u, 0x7FC00000u, 0xC0000000u, /* -max, +-inf, NaN, -2 */
};

static float of_bits(uint32_t u) { return oxvec_float_of_bits(u); }

static uint32_t bits_of(float f) { return oxvec_bits_of_float(f); }

static int32_t canonical_bits(float f) {
  uint32_t u = bits_of(f);
  /* A NaN has all exponent bits set and a nonzero fraction. Its sign is dropped too: 0xFFC00001
     becomes 0x7FC00000, while the infinity 0xFF800000 passes unchanged. */
  if ((u & 0x7F800000u) == 0x7F800000u && (u & 0x007FFFFFu) != 0) u = 0x7FC00000u;
  return OXLEN_WrapS32(u);
}

/* Operands computed on the core (a product's NaN) may differ in payload too. */
static void in_flt(float f) { oxvec_in32(canonical_bits(f)); }

/* Half random bit patterns (every kind of float), half values in [-2, 2). */
static float pick_float(void) {
  uint32_t r = oxvec_rand32();
  /* One draw in eight takes a table entry. The low three bits are zero here, so the index comes
     from the bits above them: r = 168 gives 168 >> 3 = 21 and 21 % 20 = 1, the entry for -0. */
  if ((r & 7u) == 0) return of_bits(kFloatEdges[(r >> 3) % FLOAT_EDGES]);
  if (r & 8u) return of_bits(oxvec_rand32());
  /* Scaling by a power of two is exact here, so rounding comes from the integer conversion alone:
     0x40000000 gives 1.0 and INT32_MIN gives -2.0. */
  return (float)OXLEN_WrapS32(oxvec_rand32()) * 0x1p-30f;
}

typedef float (*FltUnary)(float);
typedef float (*FltBinary)(float, float);
typedef float (*FltTernary)(float, float, float);

/* The sign operations keep NaN payloads: their bits are compared as they are. */
static void sign_operation(const char* op, FltUnary f) {
  unsigned i;
  uint32_t k;
  for (i = 0; i < FLOAT_EDGES; ++i) {
    oxvec_case(op);
    oxvec_in32(OXLEN_WrapS32(kFloatEdges[i]));
    oxvec_out32(OXLEN_WrapS32(bits_of(f(of_bits(kFloatEdges[i])))));
    oxvec_end();
  }
  oxvec_sweep_begin(op, SWEEP);
  for (k = 0; k < SWEEP; ++k) {
    float a = pick_float();
    oxvec_case(op);
    in_flt(a);
    oxvec_out32(OXLEN_WrapS32(bits_of(f(a))));
    oxvec_end();
  }
  oxvec_sweep_end();
}

static void case_binary(const char* op, FltBinary f, float a, float b) {
  oxvec_case(op);
  in_flt(a);
  in_flt(b);
  oxvec_out32(canonical_bits(f(a, b)));
  oxvec_end();
}

static void flt_binary(const char* op, FltBinary f) {
  unsigned i, j;
  uint32_t k;
  for (i = 0; i < FLOAT_EDGES; ++i)
    for (j = 0; j < FLOAT_EDGES; ++j) case_binary(op, f, of_bits(kFloatEdges[i]), of_bits(kFloatEdges[j]));
  oxvec_sweep_begin(op, SWEEP);
  for (k = 0; k < SWEEP; ++k) {
    /* The first operand is drawn in its own statement because C leaves the order of argument
       evaluation open; two draws in one call could swap a and b between compilers and change the
       digest. */
    float a = pick_float();
    case_binary(op, f, a, pick_float());
  }
  oxvec_sweep_end();
}

static void case_ternary(const char* op, FltTernary f, float a, float b, float c) {
  oxvec_case(op);
  in_flt(a);
  in_flt(b);
  in_flt(c);
  oxvec_out32(canonical_bits(f(a, b, c)));
  oxvec_end();
}

static void flt_ternary(const char* op, FltTernary f) {
  static const unsigned edges[] = {0, 2, 7, 8, 9, 10, 14, 16};
  unsigned i;
  uint32_t k;
  /* The three octal digits of i index the eight chosen edges, lowest digit first, which covers all
     8 x 8 x 8 triples. For i = 83 the digits are 3, 2 and 1, giving entries 8, 7 and 2: 1.0, the
     float below 1 and the smallest subnormal. */
  for (i = 0; i < 512; ++i)
    case_ternary(op, f, of_bits(kFloatEdges[edges[i & 7]]), of_bits(kFloatEdges[edges[(i >> 3) & 7]]),
                 of_bits(kFloatEdges[edges[i >> 6]]));
  oxvec_sweep_begin(op, SWEEP);
  for (k = 0; k < SWEEP; ++k) {
    float a = pick_float();
    float b = pick_float();
    case_ternary(op, f, a, b, pick_float());
  }
  oxvec_sweep_end();
}

static void case_vmac(float a, float b, float c, float d) {
  oxvec_case("KORA_VMac_FLT");
  in_flt(a);
  in_flt(b);
  in_flt(c);
  in_flt(d);
  oxvec_out32(canonical_bits(KORA_VMac_FLT(a, b, c, d)));
  oxvec_end();
}

static void two_product_sum(void) {
  static const unsigned edges[] = {1, 7, 8, 10, 14, 16};
  unsigned i;
  uint32_t k;
  /* Here i is a four-digit number in base 6, lowest digit for a. The last digit needs no modulo,
     since 1295 / 216 is 5. */
  for (i = 0; i < 6 * 6 * 6 * 6; ++i)
    case_vmac(of_bits(kFloatEdges[edges[i % 6]]), of_bits(kFloatEdges[edges[i / 6 % 6]]),
              of_bits(kFloatEdges[edges[i / 36 % 6]]), of_bits(kFloatEdges[edges[i / 216]]));
  oxvec_sweep_begin("KORA_VMac_FLT", SWEEP);
  for (k = 0; k < SWEEP; ++k) {
    float a = pick_float();
    float b = pick_float();
    float c = pick_float();
    case_vmac(a, b, c, pick_float());
  }
  oxvec_sweep_end();
  /* Cancellation: the compensation recovers the rounding error of a x b. */
  oxvec_sweep_begin("KORA_VMac_FLT/cancelling", SWEEP);
  for (k = 0; k < SWEEP; ++k) {
    float a = pick_float();
    float b = pick_float();
    /* With a = b = 1 + 2^-23 the rounded product is 1 + 2^-22, so the exact sum is 2^-46, which a
       plain rounded sum would lose. */
    case_vmac(a, b, -(a * b), 1.0f);
  }
  oxvec_sweep_end();
}

/* Float to fractional: the Q15 and the Q31 result of one float operand. */
static void case_to_fractional(float a) {
  oxvec_case("KORA_ConvertPU_F16FLT/F32FLT");
  in_flt(a);
  oxvec_out16(KORA_ConvertPU_F16FLT(a));
  oxvec_out32(KORA_ConvertPU_F32FLT(a));
  oxvec_end();
}

static void case_to_fractional_scaled(float a, float b) {
  oxvec_case("KORA_Convert_F16FLT/F32FLT");
  in_flt(a);
  in_flt(b);
  oxvec_out16(KORA_Convert_F16FLT(a, b));
  oxvec_out32(KORA_Convert_F32FLT(a, b));
  oxvec_end();
}

static void to_fractional(void) {
  unsigned i, j;
  uint32_t k;
  for (i = 0; i < FLOAT_EDGES; ++i) {
    float a = of_bits(kFloatEdges[i]);
    case_to_fractional(a);
    /* Stepping the bit pattern by one reaches the adjacent float, larger in magnitude for +1. At
       the ends of the range it changes kind: FLT_MAX + 1 is infinity, and the pattern of 0 minus 1
       wraps to 0xFFFFFFFF, a NaN. */
    case_to_fractional(of_bits(kFloatEdges[i] + 1u));
    case_to_fractional(of_bits(kFloatEdges[i] - 1u));
    for (j = 0; j < FLOAT_EDGES; ++j) case_to_fractional_scaled(a, of_bits(kFloatEdges[j]));
  }
  oxvec_sweep_begin("KORA_ConvertPU_F16FLT/F32FLT", SWEEP);
  for (k = 0; k < SWEEP; ++k) case_to_fractional(pick_float());
  oxvec_sweep_end();
  oxvec_sweep_begin("KORA_Convert_F16FLT/F32FLT", SWEEP);
  for (k = 0; k < SWEEP; ++k) {
    float a = pick_float();
    case_to_fractional_scaled(a, pick_float());
  }
  oxvec_sweep_end();
}

static void case_from_q15(F16 a, F16 b) {
  oxvec_case("KORA_Convert_FLTF16");
  oxvec_in16(a);
  oxvec_in16(b);
  oxvec_out32(canonical_bits(KORA_Convert_FLTF16(a, b)));
  oxvec_end();
}

static void case_from_q31(F32 a, F32 b) {
  oxvec_case("KORA_Convert_FLTF32");
  oxvec_in32(a);
  oxvec_in32(b);
  oxvec_out32(canonical_bits(KORA_Convert_FLTF32(a, b)));
  oxvec_end();
}

static void from_fractional(void) {
  unsigned i, j;
  uint32_t k;
  int32_t a;
  for (i = 0; i < oxvec_edges16_count; ++i)
    for (j = 0; j < oxvec_edges16_count; ++j) case_from_q15(oxvec_edges16[i], oxvec_edges16[j]);
  for (i = 0; i < oxvec_edges32_count; ++i)
    for (j = 0; j < oxvec_edges32_count; ++j) case_from_q31(oxvec_edges32[i], oxvec_edges32[j]);
  oxvec_sweep_begin("KORA_Convert_FLTF16", SWEEP);
  for (k = 0; k < SWEEP; ++k) {
    F16 x = oxvec_pick16();
    case_from_q15(x, oxvec_pick16());
  }
  oxvec_sweep_end();
  oxvec_sweep_begin("KORA_Convert_FLTF32", SWEEP);
  for (k = 0; k < SWEEP; ++k) {
    F32 x = oxvec_pick32();
    case_from_q31(x, oxvec_pick32());
  }
  oxvec_sweep_end();
  oxvec_sweep_begin("KORA_ConvertPU_FLTF16", 0x10000);
  /* Tries all 65536 Q15 values without random draws. The counter is 32 bits wide because a 16-bit
     one could not pass INT16_MAX to end the loop. */
  for (a = INT16_MIN; a <= INT16_MAX; ++a) {
    oxvec_case("KORA_ConvertPU_FLTF16");
    oxvec_in16(a);
    oxvec_out32(canonical_bits(KORA_ConvertPU_FLTF16((F16)a)));
    oxvec_end();
  }
  oxvec_sweep_end();
  oxvec_sweep_begin("KORA_ConvertPU_FLTF32", SWEEP);
  for (k = 0; k < SWEEP; ++k) {
    F32 x = oxvec_pick32();
    oxvec_case("KORA_ConvertPU_FLTF32");
    oxvec_in32(x);
    oxvec_out32(canonical_bits(KORA_ConvertPU_FLTF32(x)));
    oxvec_end();
  }
  oxvec_sweep_end();
}

void oxvec_group_kora_flt(void) {
  sign_operation("KORA_Abs_FLT", KORA_Abs_FLT);
  sign_operation("KORA_Neg_FLT", KORA_Neg_FLT);
  flt_binary("KORA_Add_FLT", KORA_Add_FLT);
  flt_binary("KORA_Sub_FLT", KORA_Sub_FLT);
  flt_binary("KORA_Mul_FLT", KORA_Mul_FLT);
  flt_binary("KORA_Div_FLT", KORA_Div_FLT);
  flt_ternary("KORA_Mac_FLT", KORA_Mac_FLT);
  flt_ternary("KORA_Msu_FLT", KORA_Msu_FLT);
  flt_ternary("KORA_Mnac_FLT", KORA_Mnac_FLT);
  two_product_sum();
  to_fractional();
  from_fractional();
}

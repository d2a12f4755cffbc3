/* Vectors of the KORA primitives: every operation over the edge corpora
 * (printed case by case) and over a seeded sweep (one digest each). */
#include "kora.h"
#include "oxvec.h"

/* Runs the fixed-point primitives through the oxvec recorder, which receives the operation name,
   the inputs and the result of one case at a time. Drivers are grouped by function signature: a
   driver takes a name and a function pointer, walks the edge values first, and then, between a
   sweep begin and a sweep end, feeds pseudo-random operands to the same case helper. Both phases
   therefore record a case in the same way. The group function at the end binds the primitives to
   their drivers, and its call order is the order in which the cases are emitted. */
enum { SWEEP = 1 << 15 };

/* The signature decides which driver an operation can use, and the widths in it decide whether
   operands and results are recorded as 16 or 32 bits. */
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
  /* The extra random draw comes first in the condition, so it is consumed for each pair, whatever
     the operands are. Its low two bits are zero in one of four values, and such a pair stays as
     drawn, so dividends larger than the divisor still occur. Otherwise the pair is swapped when
     the first magnitude is greater: 300 and -20 become -20 and 300. Equal magnitudes are left
     alone. */
  if ((oxvec_rand32() & 3u) != 0 && KORA_AbsSat_F16(*a) > KORA_AbsSat_F16(*b)) {
    F16 t = *a;
    *a = *b;
    *b = t;
  }
}

static void pick_quotient32(F32* a, F32* b) {
  *a = oxvec_pick32();
  *b = oxvec_pick32();
  /* Same selection as for 16 bits: three of four values of the low bits allow the swap, and the
     draw is made before the magnitudes are compared. */
  if ((oxvec_rand32() & 3u) != 0 && KORA_AbsSat_F32(*a) > KORA_AbsSat_F32(*b)) {
    F32 t = *a;
    *a = *b;
    *b = t;
  }
}

/* Records one case in the fixed order name, inputs, output, end. The function under test is called
   between recording the inputs and recording the output. */
static void case_16_16(const char* op, F16Binary f, F16 a, F16 b) {
  oxvec_case(op);
  oxvec_in16(a);
  oxvec_in16(b);
  oxvec_out16(f(a, b));
  oxvec_end();
}

/* Crosses the edge list with itself, so both operand orders and equal operands occur, then sweeps.
   A nonzero quotient flag changes only how the sweep operands are drawn; the edge pairs are the
   same for a division as for an addition, including those with a divisor not larger than the
   dividend. */
static void f16_binary(const char* op, F16Binary f, int quotient) {
  unsigned i, j;
  uint32_t k;
  for (i = 0; i < oxvec_edges16_count; ++i)
    for (j = 0; j < oxvec_edges16_count; ++j) case_16_16(op, f, oxvec_edges16[i], oxvec_edges16[j]);
  /* The count announced here has to match the loop below, so change both together. */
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
    /* C leaves the evaluation order of arguments unspecified. Drawing the first operand in its own
       statement leaves a single draw in the call, so the same random sequence gives the same
       operand pairs with any compiler. */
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
  /* Wider than F16 on purpose: a 16-bit counter could not get past INT16_MAX, and the loop over
     all 65536 values would not end. */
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

/* The function returns an F32 in either case; result16 selects only whether that result is
   recorded as a 16-bit or a 32-bit output. */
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

/* Counts outside the domain, where the cores' shift instructions differ. */
static const uint16_t kWideCounts16[] = {16, 17, 31, 32, 33, 255, 256, 65535};
/* Starts at the word width because the regular loop already covers 0 to 31. The low byte of 256 is
   0 and that of 65535 is 255, so an implementation that looks at the low byte alone would shift by
   a different amount than one that uses the whole count. */
static const uint16_t kWideCounts32[] = {32, 33, 63, 64, 255, 256, 65535};
/* The signed lists leave out the counts from -15 to 15, which the regular loop covers. -32768 is
   the one count whose negation does not fit in 16 bits. */
static const int16_t kWideSignedCounts16[] = {-32768, -256, -33, -32, -17, -16, 16, 17, 32, 33, 256, 32767};
static const int16_t kWideSignedCounts32[] = {-32768, -256, -65, -64, -33, -32, 32, 33, 64, 65, 256, 32767};
/* Wide counts are paired with only the first six edge values, which keeps the printed list short.
   Both edge lists must hold at least that many entries. */
enum { WIDE_COUNT_EDGES = 6 };

static void f16_shift(const char* op, F16Shift f) {
  unsigned i, j;
  uint16_t n;
  uint32_t k;
  for (i = 0; i < oxvec_edges16_count; ++i)
    for (n = 0; n <= 15; ++n) case_shift16(op, f, oxvec_edges16[i], n);
  /* Six edge values times eight counts add 48 cases outside the domain. The sweep below stays
     within 0 to 15. */
  for (i = 0; i < WIDE_COUNT_EDGES; ++i)
    for (j = 0; j < sizeof kWideCounts16 / sizeof kWideCounts16[0]; ++j)
      case_shift16(op, f, oxvec_edges16[i], kWideCounts16[j]);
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
  unsigned i, j;
  uint16_t n;
  uint32_t k;
  for (i = 0; i < oxvec_edges32_count; ++i)
    for (n = 0; n <= 31; ++n) case_shift32(op, f, oxvec_edges32[i], n);
  for (i = 0; i < WIDE_COUNT_EDGES; ++i)
    for (j = 0; j < sizeof kWideCounts32 / sizeof kWideCounts32[0]; ++j)
      case_shift32(op, f, oxvec_edges32[i], kWideCounts32[j]);
  oxvec_sweep_begin(op, SWEEP);
  for (k = 0; k < SWEEP; ++k) {
    F32 a = oxvec_pick32();
    /* The remainder keeps the count in 0 to 31, the domain for 32 bits. The operand is drawn
       before the count so that the draw order is fixed. */
    case_shift32(op, f, a, (uint16_t)(oxvec_rand32() % 32u));
  }
  oxvec_sweep_end();
}

typedef F16 (*F16BiShift)(F16, int16_t);
typedef F32 (*F32BiShift)(F32, int16_t);

static void case_bishift16(const char* op, F16BiShift f, F16 a, int16_t n) {
  oxvec_case(op);
  oxvec_in16(a);
  oxvec_in16(n);
  oxvec_out16(f(a, n));
  oxvec_end();
}

static void case_bishift32(const char* op, F32BiShift f, F32 a, int16_t n) {
  oxvec_case(op);
  oxvec_in32(a);
  oxvec_in16(n);
  oxvec_out32(f(a, n));
  oxvec_end();
}

/* Like the one-directional shift driver, but the count is signed, so the regular loop runs from
   -15 through 0 to 15 and gives 31 cases for an edge value. */
static void f16_bishift(const char* op, F16BiShift f) {
  unsigned i, j;
  int16_t n;
  uint32_t k;
  for (i = 0; i < oxvec_edges16_count; ++i)
    for (n = -15; n <= 15; ++n) case_bishift16(op, f, oxvec_edges16[i], n);
  for (i = 0; i < WIDE_COUNT_EDGES; ++i)
    for (j = 0; j < sizeof kWideSignedCounts16 / sizeof kWideSignedCounts16[0]; ++j)
      case_bishift16(op, f, oxvec_edges16[i], kWideSignedCounts16[j]);
  oxvec_sweep_begin(op, SWEEP);
  for (k = 0; k < SWEEP; ++k) {
    F16 a = oxvec_pick16();
    /* The remainder is 0 to 30, and subtracting 15 centres it on zero: 3 becomes -12 and 30
       becomes 15. The cast to a signed type must come before the subtraction, since 3u - 15 would
       wrap to a huge unsigned number. */
    case_bishift16(op, f, a, (int16_t)((int32_t)(oxvec_rand32() % 31u) - 15));
  }
  oxvec_sweep_end();
}

static void f32_bishift(const char* op, F32BiShift f) {
  unsigned i, j;
  int16_t n;
  uint32_t k;
  for (i = 0; i < oxvec_edges32_count; ++i)
    for (n = -31; n <= 31; ++n) case_bishift32(op, f, oxvec_edges32[i], n);
  for (i = 0; i < WIDE_COUNT_EDGES; ++i)
    for (j = 0; j < sizeof kWideSignedCounts32 / sizeof kWideSignedCounts32[0]; ++j)
      case_bishift32(op, f, oxvec_edges32[i], kWideSignedCounts32[j]);
  oxvec_sweep_begin(op, SWEEP);
  for (k = 0; k < SWEEP; ++k) {
    F32 a = oxvec_pick32();
    /* Same mapping with 63 counts: 0 becomes -31, 31 becomes 0 and 62 becomes 31. */
    case_bishift32(op, f, a, (int16_t)((int32_t)(oxvec_rand32() % 63u) - 31));
  }
  oxvec_sweep_end();
}

/* The accumulating forms over edge tuples: 0, +-1, 0.5, the extremes (their
 * indices in the two corpora). */
static const unsigned kTupleEdges16[] = {0, 1, 2, 5, 11, 13};
/* Separate from the 16-bit list because the extremes sit at other positions in the 32-bit corpus.
   These are indices, not values, so inserting or reordering entries in a corpus silently changes
   which operands are tested. */
static const unsigned kTupleEdges32[] = {0, 1, 2, 5, 10, 12};
/* The length is taken from the 16-bit list but also bounds the 32-bit one, so the two lists must
   stay equally long. */
enum { TUPLE_EDGES = sizeof kTupleEdges16 / sizeof kTupleEdges16[0] };

typedef F16 (*F16Ternary)(F16, F16, F16);
typedef F32 (*F32Ternary)(F32, F32, F32);
typedef F32 (*F32F16F16Ternary)(F32, F16, F16);

/* One accumulating form: exactly one of its three functions is given. */
typedef struct Ternary {
  const char* op;
  /* The pointer that is set also tells the operand widths: f16 means all three are narrow, f32
     means all three are wide, and f32f16f16 means a wide accumulator with two narrow factors. */
  F16Ternary f16;
  F32Ternary f32;
  F32F16F16Ternary f32f16f16;
} Ternary;

/* Only the pure 16-bit form has a narrow accumulator, so an empty f16 pointer is enough to decide.
   The result has the same width as the accumulator. */
static int wide_accumulator(const Ternary* t) { return t->f16 == 0; }
static int wide_factors(const Ternary* t) { return t->f32 != 0; }

/* Operands travel as int32_t so that one driver can serve the three forms; they are narrowed here
   just before the call. The last form is called without a test, so an entry with no function at
   all would call through a null pointer. */
static int32_t apply_ternary(const Ternary* t, int32_t a, int32_t b, int32_t c) {
  if (t->f16) return t->f16((F16)a, (F16)b, (F16)c);
  if (t->f32) return t->f32(a, b, c);
  return t->f32f16f16(a, (F16)b, (F16)c);
}

/* Index i picks the same kind of edge at either width: position 4 leads to entry 11 of the 16-bit
   corpus and to entry 10 of the 32-bit one. */
static int32_t edge_value(int wide, unsigned i) {
  return wide ? oxvec_edges32[kTupleEdges32[i]] : oxvec_edges16[kTupleEdges16[i]];
}

static int32_t pick_value(int wide) { return wide ? oxvec_pick32() : oxvec_pick16(); }

/* Accumulator and factors choose their recorded width separately, which the mixed form needs: its
   first input and its output are 32 bits, its factors 16. */
static void case_ternary(const Ternary* t, int32_t a, int32_t b, int32_t c) {
  oxvec_case(t->op);
  if (wide_accumulator(t)) {
    oxvec_in32(a);
  } else {
    oxvec_in16(a);
  }
  if (wide_factors(t)) {
    oxvec_in32(b);
    oxvec_in32(c);
  } else {
    oxvec_in16(b);
    oxvec_in16(c);
  }
  if (wide_accumulator(t)) {
    oxvec_out32(apply_ternary(t, a, b, c));
  } else {
    oxvec_out16(apply_ternary(t, a, b, c));
  }
  oxvec_end();
}

static void ternary(const Ternary* t) {
  unsigned i, j, l;
  uint32_t k;
  /* Six choices for each of three operands give 216 edge cases for one form. */
  for (i = 0; i < TUPLE_EDGES; ++i)
    for (j = 0; j < TUPLE_EDGES; ++j)
      for (l = 0; l < TUPLE_EDGES; ++l)
        case_ternary(t, edge_value(wide_accumulator(t), i), edge_value(wide_factors(t), j),
                     edge_value(wide_factors(t), l));
  oxvec_sweep_begin(t->op, SWEEP);
  for (k = 0; k < SWEEP; ++k) {
    /* Three separate statements fix the draw order as accumulator, first factor, second factor. As
       arguments of a single call they could be drawn in a different order by another compiler. */
    int32_t a = pick_value(wide_accumulator(t));
    int32_t b = pick_value(wide_factors(t));
    int32_t c = pick_value(wide_factors(t));
    case_ternary(t, a, b, c);
  }
  oxvec_sweep_end();
}

static void multiply_accumulates(void) {
  static const Ternary forms[] = {
      {"KORA_Mac_F16", KORA_Mac_F16, 0, 0},
      {"KORA_Msu_F16", KORA_Msu_F16, 0, 0},
      {"KORA_Mnac_F16", KORA_Mnac_F16, 0, 0},
      {"KORA_MacSat_F16", KORA_MacSat_F16, 0, 0},
      {"KORA_Mac_F32", 0, KORA_Mac_F32, 0},
      {"KORA_Msu_F32", 0, KORA_Msu_F32, 0},
      {"KORA_Mnac_F32", 0, KORA_Mnac_F32, 0},
      {"KORA_MacSat_F32", 0, KORA_MacSat_F32, 0},
      {"KORA_Mac_F32F16F16", 0, 0, KORA_Mac_F32F16F16},
      {"KORA_Msu_F32F16F16", 0, 0, KORA_Msu_F32F16F16},
      {"KORA_Mnac_F32F16F16", 0, 0, KORA_Mnac_F32F16F16},
      {"KORA_MacSat_F32F16F16", 0, 0, KORA_MacSat_F32F16F16},
  };
  unsigned i;
  /* The entry count comes from the array itself, so a new form needs only a new row with its
     function in the column of its signature. */
  for (i = 0; i < sizeof forms / sizeof forms[0]; ++i) ternary(&forms[i]);
}

/* The two-product sums. */
typedef F16 (*F16Quaternary)(F16, F16, F16, F16);
typedef F32 (*F32F16Quaternary)(F16, F16, F16, F16);
typedef F32 (*F32Quaternary)(F32, F32, F32, F32);

/* The four operands are Q15 in both forms, so only the result width differs. If f16 is null, f32
   is called and must not be null. */
static void case_vmac16(const char* op, F16Quaternary f16, F32F16Quaternary f32, F16 a, F16 b, F16 c, F16 d) {
  oxvec_case(op);
  oxvec_in16(a);
  oxvec_in16(b);
  oxvec_in16(c);
  oxvec_in16(d);
  if (f16) {
    oxvec_out16(f16(a, b, c, d));
  } else {
    oxvec_out32(f32(a, b, c, d));
  }
  oxvec_end();
}

/* One of f16 and f32 is given: the form with Q15 operands. */
static void q15_quaternary(const char* op, F16Quaternary f16, F32F16Quaternary f32) {
  static const unsigned edges[] = {1, 2, 11, 13}; /* +-1 LSB and the extremes */
  unsigned i;
  uint32_t k;
  /* The counter is read as four base-4 digits, one for each operand, which covers all 256
     combinations without nested loops. For i = 180 the digits from the lowest up are 0, 1, 3, 2,
     so a, b, c and d take corpus entries 1, 2, 13 and 11. The top digit needs no mask because i
     stays below 256. */
  for (i = 0; i < 256; ++i)
    case_vmac16(op, f16, f32, oxvec_edges16[edges[i & 3]], oxvec_edges16[edges[(i >> 2) & 3]],
                oxvec_edges16[edges[(i >> 4) & 3]], oxvec_edges16[edges[i >> 6]]);
  oxvec_sweep_begin(op, SWEEP);
  for (k = 0; k < SWEEP; ++k) {
    F16 a = oxvec_pick16();
    F16 b = oxvec_pick16();
    F16 c = oxvec_pick16();
    case_vmac16(op, f16, f32, a, b, c, oxvec_pick16());
  }
  oxvec_sweep_end();
}

static void case_vmac32(F32 a, F32 b, F32 c, F32 d) {
  oxvec_case("KORA_VMac_F32");
  oxvec_in32(a);
  oxvec_in32(b);
  oxvec_in32(c);
  oxvec_in32(d);
  oxvec_out32(KORA_VMac_F32(a, b, c, d));
  oxvec_end();
}

static void two_product_sums(void) {
  static const unsigned edges[] = {1, 2, 10, 12}; /* +-1 LSB and the extremes */
  unsigned i;
  uint32_t k;
  q15_quaternary("KORA_VMac_F16", KORA_VMac_F16, 0);
  q15_quaternary("KORA_VMac_F32F16F16", 0, KORA_VMac_F32F16F16);
  /* Same base-4 counting over the 32-bit corpus: i = 27 has the digits 3, 2, 1, 0 and picks
     entries 12, 10, 2 and 1. */
  for (i = 0; i < 256; ++i)
    case_vmac32(oxvec_edges32[edges[i & 3]], oxvec_edges32[edges[(i >> 2) & 3]],
                oxvec_edges32[edges[(i >> 4) & 3]], oxvec_edges32[edges[i >> 6]]);
  oxvec_sweep_begin("KORA_VMac_F32", SWEEP);
  for (k = 0; k < SWEEP; ++k) {
    F32 a = oxvec_pick32();
    F32 b = oxvec_pick32();
    F32 c = oxvec_pick32();
    case_vmac32(a, b, c, oxvec_pick32());
  }
  oxvec_sweep_end();
}

/* Rounding takes a value and an unsigned count, as a shift does, so it reuses the shift drivers
   and gets the counts beyond the word width as well. */
static void rounding(void) {
  f16_shift("KORA_Round_F16", KORA_Round_F16);
  f32_shift("KORA_Round_F32", KORA_Round_F32);
}

/* Adapters that give the narrowing and counting operations one signature. */
static F32 rndsat(F32 a) { return KORA_RndSat_F16F32(a); }
static F32 trunc16(F32 a) { return KORA_Trunc_F16F32(a); }
static F32 norm32(F32 a) { return KORA_Norm_F32(a); }
/* The function pointer type must match the called function exactly, as a call through an
   incompatible type is undefined in C. The wrapper converts the result instead. */
static F16 norm16(F16 a) { return (F16)KORA_Norm_F16(a); }

static void conversions(void) {
  unsigned i;
  f32_unary("KORA_RndSat_F16F32", rndsat, 1);
  f32_unary("KORA_Trunc_F16F32", trunc16, 1);
  /* This conversion is recorded over the edge values only; it has no sweep and so adds no digest. */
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
  /* The two 16-bit divisions set the quotient flag, so most of their sweep pairs have a dividend
     no larger in magnitude than the divisor. */
  f16_binary("KORA_Div_F16", KORA_Div_F16, 1);
  f16_binary("KORA_DivSat_F16", KORA_DivSat_F16, 1);
  f32_of_f16_binary("KORA_Mul_F32F16F16", KORA_Mul_F32F16F16);
  f32_of_f16_binary("KORA_MulSat_F32F16F16", KORA_MulSat_F32F16F16);
  /* This conversion takes two 16-bit operands and returns 32 bits, so it fits the driver used for
     the widening products. */
  f32_of_f16_binary("KORA_Convert_F32F16", KORA_Convert_F32F16);
  f16_unary("KORA_Neg_F16", KORA_Neg_F16);
  f16_unary("KORA_NegSat_F16", KORA_NegSat_F16);
  f16_unary("KORA_Abs_F16", KORA_Abs_F16);
  f16_unary("KORA_AbsSat_F16", KORA_AbsSat_F16);
  f16_unary("KORA_Norm_F16", norm16);
  f16_shift("KORA_ShR_F16", KORA_ShR_F16);
  f16_shift("KORA_ShL_F16", KORA_ShL_F16);

  f32_binary("KORA_Add_F32", KORA_Add_F32, 0);
  f32_binary("KORA_Sub_F32", KORA_Sub_F32, 0);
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
  /* The normalisation result is a count, hence the flag that records it as 16 bits; the four
     operations before it give full 32-bit results. */
  f32_unary("KORA_Norm_F32", norm32, 1);
  f32_shift("KORA_ShR_F32", KORA_ShR_F32);
  f32_shift("KORA_ShL_F32", KORA_ShL_F32);
  f32_shift("KORA_ShLSat_F32", KORA_ShLSat_F32);

  f16_bishift("KORA_ShBi_F16", KORA_ShBi_F16);
  f16_bishift("KORA_ShBiSat_F16", KORA_ShBiSat_F16);
  f32_bishift("KORA_ShBi_F32", KORA_ShBi_F32);
  f32_bishift("KORA_ShBiSat_F32", KORA_ShBiSat_F32);
  rounding();
  multiply_accumulates();
  two_product_sums();
  conversions();
}

/* Shared steps of the TELVO vector groups: documented values checked on the
 * build itself (a wrong one prints error=, which fails every comparison),
 * edge corpora printed case by case, sweeps folded into digests, and float
 * grids built from bit patterns so that every build feeds the same inputs. */
#ifndef TELVO_VECTORS_H
#define TELVO_VECTORS_H

#include "oxlen_bits.h"
#include "oxlen_types.h"
#include "oxvec.h"
#include "oxvec_registry.h"

enum { TELVO_VEC_SWEEP = 1 << 15 };

typedef F16 (*telvo_vec_f16)(F16);
typedef F32 (*telvo_vec_f32)(F32);
typedef F16 (*telvo_vec_f16_pair)(F16, F16);
typedef F32 (*telvo_vec_f32_pair)(F32, F32);
typedef float (*telvo_vec_flt)(float);
typedef float (*telvo_vec_flt_pair)(float, float);

static inline void telvo_vec_check(int matches) {
  if (!matches) oxvec_text(" error=documented-value");
}

static inline void telvo_vec_expect16(const char* op, F16 x, F16 got, F16 want) {
  oxvec_case(op);
  oxvec_in16(x);
  oxvec_out16(got);
  telvo_vec_check(got == want);
  oxvec_end();
}

static inline void telvo_vec_expect32(const char* op, F32 x, F32 got, F32 want) {
  oxvec_case(op);
  oxvec_in32(x);
  oxvec_out32(got);
  telvo_vec_check(got == want);
  oxvec_end();
}

static inline void telvo_vec_case16(const char* op, telvo_vec_f16 f, F16 x) {
  oxvec_case(op);
  oxvec_in16(x);
  oxvec_out16(f(x));
  oxvec_end();
}

static inline void telvo_vec_case32(const char* op, telvo_vec_f32 f, F32 x) {
  oxvec_case(op);
  oxvec_in32(x);
  oxvec_out32(f(x));
  oxvec_end();
}

/* The edge corpus printed, then every one of the 65536 inputs as a digest. */
static inline void telvo_vec_all16(const char* op, telvo_vec_f16 f) {
  unsigned i;
  int32_t x;
  for (i = 0; i < oxvec_edges16_count; ++i) telvo_vec_case16(op, f, oxvec_edges16[i]);
  oxvec_sweep_begin(op, 0x10000);
  for (x = INT16_MIN; x <= INT16_MAX; ++x) telvo_vec_case16(op, f, (F16)x);
  oxvec_sweep_end();
}

/* The edge corpus printed, then a seeded sweep as a digest. */
static inline void telvo_vec_sampled32(const char* op, telvo_vec_f32 f) {
  unsigned i;
  uint32_t k;
  for (i = 0; i < oxvec_edges32_count; ++i) telvo_vec_case32(op, f, oxvec_edges32[i]);
  oxvec_sweep_begin(op, TELVO_VEC_SWEEP);
  for (k = 0; k < TELVO_VEC_SWEEP; ++k) telvo_vec_case32(op, f, oxvec_pick32());
  oxvec_sweep_end();
}

static inline void telvo_vec_pair_case16(const char* op, telvo_vec_f16_pair f, F16 y, F16 x) {
  oxvec_case(op);
  oxvec_in16(y);
  oxvec_in16(x);
  oxvec_out16(f(y, x));
  oxvec_end();
}

static inline void telvo_vec_pair_case32(const char* op, telvo_vec_f32_pair f, F32 y, F32 x) {
  oxvec_case(op);
  oxvec_in32(y);
  oxvec_in32(x);
  oxvec_out32(f(y, x));
  oxvec_end();
}

/* Every pair of the edge corpus printed, then a seeded sweep of pairs. */
static inline void telvo_vec_pairs16(const char* op, telvo_vec_f16_pair f) {
  unsigned i, j;
  uint32_t k;
  for (i = 0; i < oxvec_edges16_count; ++i)
    for (j = 0; j < oxvec_edges16_count; ++j)
      telvo_vec_pair_case16(op, f, oxvec_edges16[i], oxvec_edges16[j]);
  oxvec_sweep_begin(op, TELVO_VEC_SWEEP);
  for (k = 0; k < TELVO_VEC_SWEEP; ++k) {
    F16 y = oxvec_pick16();
    telvo_vec_pair_case16(op, f, y, oxvec_pick16());
  }
  oxvec_sweep_end();
}

static inline void telvo_vec_pairs32(const char* op, telvo_vec_f32_pair f) {
  unsigned i, j;
  uint32_t k;
  for (i = 0; i < oxvec_edges32_count; ++i)
    for (j = 0; j < oxvec_edges32_count; ++j)
      telvo_vec_pair_case32(op, f, oxvec_edges32[i], oxvec_edges32[j]);
  oxvec_sweep_begin(op, TELVO_VEC_SWEEP);
  for (k = 0; k < TELVO_VEC_SWEEP; ++k) {
    F32 y = oxvec_pick32();
    telvo_vec_pair_case32(op, f, y, oxvec_pick32());
  }
  oxvec_sweep_end();
}

/* ---- Build variants ------------------------------------------------------ */

/* A form's results are printed on every build that can compute it (the forms
 * are in mathlib/src), so that every build meets a reference; whether the
 * build's own function is the form its tags name is checked on the build. */
static inline int telvo_vec_build_has(const char* tag) {
  const char* t = oxvec_build_tags;
  while (*t != '\0') {
    const char *a = t, *b = tag;
    while (*a != '\0' && *a != ',' && *a == *b) ++a, ++b;
    if ((*a == '\0' || *a == ',') && *b == '\0') return 1;
    while (*t != '\0' && *t != ',') ++t;
    if (*t == ',') ++t;
  }
  return 0;
}

/* Inputs of the form checks: the edge corpus, then a fixed sequence. */
enum { TELVO_VEC_FORM_CHECKS = 1 << 14 };

static inline uint32_t telvo_vec_form_input(uint32_t i) {
  uint32_t x = i * 2654435761u + 0x6B766D61u; /* Knuth's multiplicative hash, offset */
  x ^= x >> 15;
  return x * 0x2C1B3C6Du;
}

/* One line: how many inputs the build's function and the form disagree on,
 * where `applies` (the build's tag names the form); 0 elsewhere. */
static inline void telvo_vec_form16(const char* op, telvo_vec_f16 build_fn, telvo_vec_f16 form_fn,
                                    int applies) {
  uint32_t differing = 0;
  int32_t x;
  if (applies)
    for (x = INT16_MIN; x <= INT16_MAX; ++x) differing += build_fn((F16)x) != form_fn((F16)x);
  oxvec_case(op);
  oxvec_text(" build-form");
  oxvec_out32((int32_t)differing);
  telvo_vec_check(differing == 0);
  oxvec_end();
}

static inline void telvo_vec_form32(const char* op, telvo_vec_f32 build_fn, telvo_vec_f32 form_fn,
                                    int applies) {
  uint32_t differing = 0, i;
  if (applies) {
    for (i = 0; i < oxvec_edges32_count; ++i)
      differing += build_fn(oxvec_edges32[i]) != form_fn(oxvec_edges32[i]);
    for (i = 0; i < TELVO_VEC_FORM_CHECKS; ++i) {
      F32 x = OXLEN_WrapS32(telvo_vec_form_input(i));
      differing += build_fn(x) != form_fn(x);
    }
  }
  oxvec_case(op);
  oxvec_text(" build-form");
  oxvec_out32((int32_t)differing);
  telvo_vec_check(differing == 0);
  oxvec_end();
}

static inline void telvo_vec_form_pairs32(const char* op, telvo_vec_f32_pair build_fn,
                                          telvo_vec_f32_pair form_fn, int applies) {
  uint32_t differing = 0, i, j;
  if (applies) {
    for (i = 0; i < oxvec_edges32_count; ++i)
      for (j = 0; j < oxvec_edges32_count; ++j)
        differing +=
            build_fn(oxvec_edges32[i], oxvec_edges32[j]) != form_fn(oxvec_edges32[i], oxvec_edges32[j]);
    for (i = 0; i < TELVO_VEC_FORM_CHECKS; ++i) {
      F32 y = OXLEN_WrapS32(telvo_vec_form_input(2 * i)), x = OXLEN_WrapS32(telvo_vec_form_input(2 * i + 1));
      differing += build_fn(y, x) != form_fn(y, x);
    }
  }
  oxvec_case(op);
  oxvec_text(" build-form");
  oxvec_out32((int32_t)differing);
  telvo_vec_check(differing == 0);
  oxvec_end();
}

/* ---- Floats ------------------------------------------------------------ */

/* Float results of one formula agree between builds to a few ulps: the
 * cores with a fused multiply-add round its products once less. */
enum { TELVO_VEC_FLT_ULPS = 4, TELVO_VEC_FLT_GRID = 97 };

static inline float telvo_vec_float(uint32_t bits) { return oxvec_float_of_bits(bits); }

static inline uint32_t telvo_vec_bits(float f) { return oxvec_bits_of_float(f); }

/* The i-th of n floats spread evenly over the ordered floats between two
 * bit patterns (negative ones mirrored below zero), in integers only. */
static inline float telvo_vec_grid(uint32_t lo_bits, uint32_t hi_bits, uint32_t i, uint32_t n) {
  int64_t lo = (lo_bits & 0x80000000u) ? -(int64_t)(lo_bits & 0x7FFFFFFFu) : (int64_t)lo_bits;
  int64_t hi = (hi_bits & 0x80000000u) ? -(int64_t)(hi_bits & 0x7FFFFFFFu) : (int64_t)hi_bits;
  int64_t k = lo + (hi - lo) / (int64_t)(n - 1) * (int64_t)i;
  if (i == n - 1) k = hi;
  return k < 0 ? telvo_vec_float(0x80000000u | (uint32_t)-k) : telvo_vec_float((uint32_t)k);
}

static inline void telvo_vec_flt_case(const char* op, telvo_vec_flt f, float x) {
  oxvec_case(op);
  oxvec_in32(OXLEN_WrapS32(telvo_vec_bits(x)));
  oxvec_out_flt(f(x), TELVO_VEC_FLT_ULPS);
  oxvec_end();
}

/* A float that must come back exactly (a shortcut or a constant). */
static inline void telvo_vec_flt_expect(const char* op, float x, float got, float want) {
  oxvec_case(op);
  oxvec_in32(OXLEN_WrapS32(telvo_vec_bits(x)));
  oxvec_out_flt(got, TELVO_VEC_FLT_ULPS);
  telvo_vec_check(telvo_vec_bits(got) == telvo_vec_bits(want));
  oxvec_end();
}

/* A grid over [lo, hi], given as bit patterns, with as many points in every
 * binade: small magnitudes and their shortcuts get their share. */
static inline void telvo_vec_flt_grid(const char* op, telvo_vec_flt f, uint32_t lo_bits, uint32_t hi_bits) {
  uint32_t i;
  for (i = 0; i < TELVO_VEC_FLT_GRID; ++i)
    telvo_vec_flt_case(op, f, telvo_vec_grid(lo_bits, hi_bits, i, TELVO_VEC_FLT_GRID));
}

/* The grid with results that every build must give bit for bit (a
 * correctly rounded function). */
static inline void telvo_vec_flt_exact_grid(const char* op, telvo_vec_flt f, uint32_t lo_bits,
                                            uint32_t hi_bits) {
  uint32_t i;
  for (i = 0; i < TELVO_VEC_FLT_GRID; ++i) {
    float x = telvo_vec_grid(lo_bits, hi_bits, i, TELVO_VEC_FLT_GRID);
    oxvec_case(op);
    oxvec_in32(OXLEN_WrapS32(telvo_vec_bits(x)));
    oxvec_out32(OXLEN_WrapS32(telvo_vec_bits(f(x))));
    oxvec_end();
  }
}

/* Evenly spaced values k (limit / 48) for k in -48..48: a single product,
 * which every build rounds the same. */
static inline void telvo_vec_flt_linear(const char* op, telvo_vec_flt f, float limit) {
  float step = limit / 48.0f;
  int32_t k;
  for (k = -48; k <= 48; ++k) telvo_vec_flt_case(op, f, (float)k * step);
}

#define TELVO_VEC_PI_BITS 0x40490FDBu       /* 3.14159274 */
#define TELVO_VEC_MINUS_PI_BITS 0xC0490FDBu /* -3.14159274 */
#define TELVO_VEC_ONE_BITS 0x3F800000u
#define TELVO_VEC_MINUS_ONE_BITS 0xBF800000u

#endif

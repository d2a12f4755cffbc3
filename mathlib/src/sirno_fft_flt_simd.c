/* Radix-2 complex FFT on the builds with a 128-bit SIMD unit: the butterflies
 * of the scalar form, four at a time, in another order. Each butterfly takes
 * the same operands and does the same operations as in the scalar form, so
 * where neither form fuses products the results are the same bits.
 *
 * One pass moves sixteen elements at a time to their bit-reversed places,
 * runs the first two stages on them on the way and leaves the block in quads:
 * four neighbouring elements as four real parts, then four imaginary parts,
 * in their own 32 bytes. The later stages run on whole quads, two stages per
 * pass over the block where they can (half the loads and stores), and the
 * last pass puts the elements back as real and imaginary pairs. */
#include "sirno_fft_steps.h"

typedef float sirno_v4 __attribute__((vector_size(16)));

typedef struct sirno_quad {
  sirno_v4 re;
  sirno_v4 im;
} sirno_quad;

/* The tile pass takes sixteen elements at a time. */
enum { SIRNO_FFT_SIMD_MIN = 16 };

static inline sirno_v4 load_v4(const float* p) {
  sirno_v4 v;
  __builtin_memcpy(&v, p, sizeof v);
  return v;
}

static inline void store_v4(float* p, sirno_v4 v) { __builtin_memcpy(p, &v, sizeof v); }

/* Quad q of the block (elements 4q .. 4q+3 once in quads). */
static inline void store_quad(float* block, uint32_t q, sirno_quad x) {
  store_v4(block + 8u * q, x.re);
  store_v4(block + 8u * q + 4u, x.im);
}

static inline sirno_quad broadcast(SIRNO_Complex_FLT w) {
  sirno_quad x;
  x.re = (sirno_v4){w.re, w.re, w.re, w.re};
  x.im = (sirno_v4){w.im, w.im, w.im, w.im};
  return x;
}

/* twiddle[first], twiddle[first + step], ... four factors as a quad; the
 * late stages step through the table by one or two. */
static inline sirno_quad gather(const SIRNO_Complex_FLT* twiddle, uint32_t first, uint32_t step) {
  const SIRNO_Complex_FLT* w = twiddle + first;
  const float* parts = (const float*)w;
  sirno_quad x;
  if (step == 1u) {
    sirno_v4 low = load_v4(parts), high = load_v4(parts + 4);
    x.re = __builtin_shufflevector(low, high, 0, 2, 4, 6);
    x.im = __builtin_shufflevector(low, high, 1, 3, 5, 7);
  } else if (step == 2u) {
    sirno_v4 w02 = __builtin_shufflevector(load_v4(parts), load_v4(parts + 4), 0, 1, 4, 5);
    sirno_v4 w46 = __builtin_shufflevector(load_v4(parts + 8), load_v4(parts + 12), 0, 1, 4, 5);
    x.re = __builtin_shufflevector(w02, w46, 0, 2, 4, 6);
    x.im = __builtin_shufflevector(w02, w46, 1, 3, 5, 7);
  } else {
    x.re = (sirno_v4){w[0].re, w[step].re, w[2u * step].re, w[3u * step].re};
    x.im = (sirno_v4){w[0].im, w[step].im, w[2u * step].im, w[3u * step].im};
  }
  return x;
}

/* Four butterflies, lane by lane the scalar one. */
static inline void butterfly4(sirno_quad* a, sirno_quad* b, sirno_quad w) {
  sirno_v4 t_re = w.re * b->re - w.im * b->im;
  sirno_v4 t_im = w.im * b->re + w.re * b->im;
  b->re = a->re - t_re;
  b->im = a->im - t_im;
  a->re = a->re + t_re;
  a->im = a->im + t_im;
}

/* Rows a, b, c, d become columns. */
static inline void transpose4(sirno_v4* a, sirno_v4* b, sirno_v4* c, sirno_v4* d) {
  sirno_v4 ab_low = __builtin_shufflevector(*a, *b, 0, 4, 1, 5);
  sirno_v4 ab_high = __builtin_shufflevector(*a, *b, 2, 6, 3, 7);
  sirno_v4 cd_low = __builtin_shufflevector(*c, *d, 0, 4, 1, 5);
  sirno_v4 cd_high = __builtin_shufflevector(*c, *d, 2, 6, 3, 7);
  *a = __builtin_shufflevector(ab_low, cd_low, 0, 1, 4, 5);
  *b = __builtin_shufflevector(ab_low, cd_low, 2, 3, 6, 7);
  *c = __builtin_shufflevector(ab_high, cd_high, 0, 1, 4, 5);
  *d = __builtin_shufflevector(ab_high, cd_high, 2, 3, 6, 7);
}

/* The bits of v in reverse order, v of `bits` bits (0 to 32). */
static inline uint32_t reverse_bits(uint32_t v, uint32_t bits) {
  v = ((v >> 1) & 0x55555555u) | ((v & 0x55555555u) << 1);
  v = ((v >> 2) & 0x33333333u) | ((v & 0x33333333u) << 2);
  v = ((v >> 4) & 0x0F0F0F0Fu) | ((v & 0x0F0F0F0Fu) << 4);
  v = ((v >> 8) & 0x00FF00FFu) | ((v & 0x00FF00FFu) << 8);
  v = (v >> 16) | (v << 16);
  return bits == 0 ? 0 : v >> (32u - bits);
}

/* An element index of N = 2^m is (row, middle, column) with a row and a
 * column of two bits; its bit-reversed index is (reversed column, reversed
 * middle, reversed row). The sixteen elements of one middle value, a tile of
 * four rows of four neighbours N/4 apart, thus land on the sixteen places of
 * the reversed middle value, and the groups of four neighbours that the first
 * two stages work on there are the tile's columns. */
typedef struct sirno_tile {
  sirno_quad e[4]; /* e[c]: element c of the four groups, group g in lane g */
} sirno_tile;

/* Element c of group g is the tile's element in row reverse(c), column
 * reverse(g). */
static inline sirno_tile load_tile(const float* block, uint32_t N, uint32_t middle) {
  static const uint32_t reversed[4] = {0, 2, 1, 3};
  sirno_tile t;
  uint32_t r;
  for (r = 0; r < 4u; ++r) {
    const float* row = block + 2u * (reversed[r] * (N / 4u) + 4u * middle);
    sirno_v4 low = load_v4(row), high = load_v4(row + 4);
    t.e[r].re = __builtin_shufflevector(low, high, 0, 4, 2, 6);
    t.e[r].im = __builtin_shufflevector(low, high, 1, 5, 3, 7);
  }
  return t;
}

/* Stages 1 and 2 on the four groups of a tile (groups of two, then of four
 * elements), whose factors are the same in every lane. */
static inline void tile_stages(sirno_tile* t, sirno_quad w0, sirno_quad w1) {
  butterfly4(&t->e[0], &t->e[1], w0);
  butterfly4(&t->e[2], &t->e[3], w0);
  butterfly4(&t->e[0], &t->e[2], w0);
  butterfly4(&t->e[1], &t->e[3], w1);
}

/* The four groups as quads at their places: group g of middle value m is quad
 * g N/16 + m. */
static inline void store_tile(float* block, uint32_t N, uint32_t middle, sirno_tile t) {
  uint32_t g;
  transpose4(&t.e[0].re, &t.e[1].re, &t.e[2].re, &t.e[3].re);
  transpose4(&t.e[0].im, &t.e[1].im, &t.e[2].im, &t.e[3].im);
  for (g = 0; g < 4u; ++g) store_quad(block, g * (N / 16u) + middle, t.e[g]);
}

typedef float sirno_v8 __attribute__((vector_size(32)));

#define SIRNO_PASS_TARGET
#define SIRNO_PASS(name) name##_own
#include "sirno_fft_quad_passes.h"
#undef SIRNO_PASS
#undef SIRNO_PASS_TARGET

/* On x86-64 the passes also exist for AVX, taken where the processor has it:
 * 256-bit vectors, twice the butterflies per instruction. */
#if defined(__GNUC__) && defined(__x86_64__)
#define SIRNO_PASS_TARGET __attribute__((target("avx")))
#define SIRNO_PASS(name) name##_avx
#include "sirno_fft_quad_passes.h"
#undef SIRNO_PASS
#undef SIRNO_PASS_TARGET
static int wide_vectors(void) { return __builtin_cpu_supports("avx"); }
#else
#define all_stages_avx all_stages_own
static int wide_vectors(void) { return 0; }
#endif

void SIRNO_FFT_FLT(SIRNO_Complex_FLT* data, uint32_t N, const SIRNO_Complex_FLT* twiddle) {
  uint32_t bits = 0;
  uint32_t n;
  if (N < SIRNO_FFT_SIMD_MIN) {
    sirno_fft_bit_reverse(data, N);
    sirno_fft_stages_scalar(data, N, twiddle);
    return;
  }
  for (n = N; n > 1u; n /= 2u) ++bits;
  if (wide_vectors()) {
    all_stages_avx((float*)data, N, bits, twiddle);
  } else {
    all_stages_own((float*)data, N, bits, twiddle);
  }
}

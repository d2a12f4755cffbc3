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

static inline sirno_v4 load_v4(const float *p) {
  sirno_v4 v;
  __builtin_memcpy(&v, p, sizeof v);
  return v;
}

static inline void store_v4(float *p, sirno_v4 v) { __builtin_memcpy(p, &v, sizeof v); }

/* twiddle[first], twiddle[first + step], ... four factors as a quad; the
 * late stages step through the table by one or two. */
static inline sirno_quad gather(const SIRNO_Complex_FLT *twiddle, uint32_t first, uint32_t step) {
  const SIRNO_Complex_FLT *w = twiddle + first;
  const float *parts = (const float *)w;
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

/* The bits of v in reverse order, v of `bits` bits (0 to 32). */
static inline uint32_t reverse_bits(uint32_t v, uint32_t bits) {
  v = ((v >> 1) & 0x55555555u) | ((v & 0x55555555u) << 1);
  v = ((v >> 2) & 0x33333333u) | ((v & 0x33333333u) << 2);
  v = ((v >> 4) & 0x0F0F0F0Fu) | ((v & 0x0F0F0F0Fu) << 4);
  v = ((v >> 8) & 0x00FF00FFu) | ((v & 0x00FF00FFu) << 8);
  v = (v >> 16) | (v << 16);
  return bits == 0 ? 0 : v >> (32u - bits);
}

typedef float sirno_v8 __attribute__((vector_size(32)));

/* Eight elements: eight real parts, then eight imaginary parts. */
typedef struct sirno_octet {
  sirno_v8 re;
  sirno_v8 im;
} sirno_octet;

/* An element index of N = 2^m is (row, middle, column) with a row and a
 * column of two bits; its bit-reversed index is (reversed column, reversed
 * middle, reversed row). The sixteen elements of one middle value, a tile of
 * four rows of four neighbours N/4 apart, thus land on the sixteen places of
 * the reversed middle value, and the groups of four neighbours that the first
 * two stages work on there are the tile's columns. */
typedef struct sirno_tile_pair {
  sirno_octet e[4]; /* e[c]: element c of the groups of two tiles, group g in lanes g and 4 + g */
} sirno_tile_pair;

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

void SIRNO_FFT_FLT(SIRNO_Complex_FLT *data, uint32_t N, const SIRNO_Complex_FLT *twiddle) {
  uint32_t bits = 0;
  uint32_t n;
  if (N < SIRNO_FFT_SIMD_MIN) {
    sirno_fft_bit_reverse(data, N);
    sirno_fft_stages_scalar(data, N, twiddle);
    return;
  }
  for (n = N; n > 1u; n /= 2u) ++bits;
  if (wide_vectors()) {
    all_stages_avx((float *)data, N, bits, twiddle);
  } else {
    all_stages_own((float *)data, N, bits, twiddle);
  }
}

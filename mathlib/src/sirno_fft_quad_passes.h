/* The passes of the FFT of sirno_fft_flt_simd.c on 256-bit vectors (two
 * 128-bit ones where the build has no wider): the permutation with the first
 * two stages on two tiles side by side, then the stages on the block in
 * quads, one quad in one vector: four real parts, then four imaginary parts. Included once per instruction
 * set: SIRNO_PASS(name) names the functions of this inclusion and SIRNO_PASS_TARGET gives their target
 * attribute (empty for the build's own).
 *
 * In a vector b the product t = W b is Wre b + (-Wim, Wim) b', b' the quad
 * with its halves swapped: the real lanes get Wre bre + (-(Wim bim)), which
 * is Wre bre - Wim bim to the bit, and the imaginary lanes Wre bim + Wim bre,
 * the scalar sum with its operands commuted. Each butterfly thus gives the
 * bits of the scalar one (for a NaN, some NaN). */

/* Quad q of the block, and the factors of a quad of butterflies. */
SIRNO_PASS_TARGET static inline void SIRNO_PASS(load8)(sirno_v8 *x, const float *block, uint32_t q) {
  __builtin_memcpy(x, block + 8u * q, sizeof *x);
}

SIRNO_PASS_TARGET static inline void SIRNO_PASS(store8)(float *block, uint32_t q, const sirno_v8 *x) {
  __builtin_memcpy(block + 8u * q, x, sizeof *x);
}

/* The quad's elements as real and imaginary pairs at its place. */
SIRNO_PASS_TARGET static inline void SIRNO_PASS(store8_pairs)(float *block, uint32_t q, const sirno_v8 *x) {
  sirno_v4 re = __builtin_shufflevector(*x, *x, 0, 1, 2, 3), im = __builtin_shufflevector(*x, *x, 4, 5, 6, 7);
  store_v4(block + 8u * q, __builtin_shufflevector(re, im, 0, 4, 1, 5));
  store_v4(block + 8u * q + 4u, __builtin_shufflevector(re, im, 2, 6, 3, 7));
}

/* W as (Wre, Wre) and (-Wim, Wim). */
SIRNO_PASS_TARGET static inline void SIRNO_PASS(factors8)(sirno_v8 *re_re, sirno_v8 *minus_im_im, const sirno_quad *w) {
  sirno_v4 minus_im = -w->im;
  *re_re = __builtin_shufflevector(w->re, w->re, 0, 1, 2, 3, 0, 1, 2, 3);
  *minus_im_im = __builtin_shufflevector(minus_im, w->im, 0, 1, 2, 3, 4, 5, 6, 7);
}

SIRNO_PASS_TARGET static inline void SIRNO_PASS(butterfly8)(sirno_v8 *a, sirno_v8 *b, const sirno_v8 *re_re,
                                                            const sirno_v8 *minus_im_im) {
  sirno_v8 swapped = __builtin_shufflevector(*b, *b, 4, 5, 6, 7, 0, 1, 2, 3);
  sirno_v8 t = *re_re * *b + *minus_im_im * swapped;
  *b = *a - t;
  *a = *a + t;
}

/* One stage of groups of 2 half elements (half a multiple of 4). Each quad
 * of factors is gathered once and used by every group. */
SIRNO_PASS_TARGET static void SIRNO_PASS(stage)(float *block, uint32_t N, uint32_t half,
                                                const SIRNO_Complex_FLT *twiddle) {
  uint32_t stride = N / (2u * half);
  uint32_t quads = half / 4u;
  uint32_t k, group;
  for (k = 0; k < quads; ++k) {
    sirno_quad w = gather(twiddle, 4u * k * stride, stride);
    sirno_v8 re_re, minus_im_im;
    SIRNO_PASS(factors8)(&re_re, &minus_im_im, &w);
    for (group = 0; group < stride; ++group) {
      uint32_t at = group * 2u * quads + k;
      sirno_v8 a, b;
      SIRNO_PASS(load8)(&a, block, at);
      SIRNO_PASS(load8)(&b, block, at + quads);
      SIRNO_PASS(butterfly8)(&a, &b, &re_re, &minus_im_im);
      SIRNO_PASS(store8)(block, at, &a);
      SIRNO_PASS(store8)(block, at + quads, &b);
    }
  }
}

/* The stages of groups of 2 half and 4 half elements in one pass: elements
 * k, k + half, k + 2 half and k + 3 half of a group of 4 half meet in both.
 * The last pass leaves the quads for real and imaginary pairs. */
SIRNO_PASS_TARGET static void SIRNO_PASS(two_stages)(float *block, uint32_t N, uint32_t half,
                                                     const SIRNO_Complex_FLT *twiddle) {
  uint32_t stride = N / (2u * half); /* of the first of the two stages */
  uint32_t quads = half / 4u;
  int last = 4u * half == N;
  uint32_t k, group;
  for (k = 0; k < quads; ++k) {
    sirno_quad w_first = gather(twiddle, 4u * k * stride, stride);
    sirno_quad w_low = gather(twiddle, 4u * k * (stride / 2u), stride / 2u);
    sirno_quad w_high = gather(twiddle, (4u * k + half) * (stride / 2u), stride / 2u);
    sirno_v8 first_re, first_im, low_re, low_im, high_re, high_im;
    SIRNO_PASS(factors8)(&first_re, &first_im, &w_first);
    SIRNO_PASS(factors8)(&low_re, &low_im, &w_low);
    SIRNO_PASS(factors8)(&high_re, &high_im, &w_high);
    for (group = 0; group < stride / 2u; ++group) {
      uint32_t at = group * 4u * quads + k;
      sirno_v8 x0, x1, x2, x3;
      SIRNO_PASS(load8)(&x0, block, at);
      SIRNO_PASS(load8)(&x1, block, at + quads);
      SIRNO_PASS(load8)(&x2, block, at + 2u * quads);
      SIRNO_PASS(load8)(&x3, block, at + 3u * quads);
      SIRNO_PASS(butterfly8)(&x0, &x1, &first_re, &first_im);
      SIRNO_PASS(butterfly8)(&x2, &x3, &first_re, &first_im);
      SIRNO_PASS(butterfly8)(&x0, &x2, &low_re, &low_im);
      SIRNO_PASS(butterfly8)(&x1, &x3, &high_re, &high_im);
      if (last) {
        SIRNO_PASS(store8_pairs)(block, at, &x0);
        SIRNO_PASS(store8_pairs)(block, at + quads, &x1);
        SIRNO_PASS(store8_pairs)(block, at + 2u * quads, &x2);
        SIRNO_PASS(store8_pairs)(block, at + 3u * quads, &x3);
      } else {
        SIRNO_PASS(store8)(block, at, &x0);
        SIRNO_PASS(store8)(block, at + quads, &x1);
        SIRNO_PASS(store8)(block, at + 2u * quads, &x2);
        SIRNO_PASS(store8)(block, at + 3u * quads, &x3);
      }
    }
  }
}

SIRNO_PASS_TARGET static inline sirno_octet SIRNO_PASS(broadcast8)(SIRNO_Complex_FLT w) {
  sirno_octet x;
  x.re = (sirno_v8){w.re, w.re, w.re, w.re, w.re, w.re, w.re, w.re};
  x.im = (sirno_v8){w.im, w.im, w.im, w.im, w.im, w.im, w.im, w.im};
  return x;
}

/* Element c of group g of a tile is the tile's element in row reverse(c),
 * column reverse(g): the tile of middle value `mine` in lanes 0-3, that of
 * `theirs` in lanes 4-7. */
SIRNO_PASS_TARGET static inline void SIRNO_PASS(load_tiles)(sirno_tile_pair *t, const float *block, uint32_t N,
                                                            uint32_t mine, uint32_t theirs) {
  static const uint32_t reversed[4] = {0, 2, 1, 3};
  uint32_t r;
  for (r = 0; r < 4u; ++r) {
    const float *a = block + 2u * (reversed[r] * (N / 4u) + 4u * mine);
    const float *b = block + 2u * (reversed[r] * (N / 4u) + 4u * theirs);
    sirno_v8 low = __builtin_shufflevector(load_v4(a), load_v4(b), 0, 1, 2, 3, 4, 5, 6, 7);
    sirno_v8 high = __builtin_shufflevector(load_v4(a + 4), load_v4(b + 4), 0, 1, 2, 3, 4, 5, 6, 7);
    t->e[r].re = __builtin_shufflevector(low, high, 0, 8, 2, 10, 4, 12, 6, 14);
    t->e[r].im = __builtin_shufflevector(low, high, 1, 9, 3, 11, 5, 13, 7, 15);
  }
}

/* Eight butterflies, lane by lane the scalar one. */
SIRNO_PASS_TARGET static inline void SIRNO_PASS(butterfly_octet)(sirno_octet *a, sirno_octet *b, const sirno_octet *w) {
  sirno_v8 t_re = w->re * b->re - w->im * b->im;
  sirno_v8 t_im = w->im * b->re + w->re * b->im;
  b->re = a->re - t_re;
  b->im = a->im - t_im;
  a->re = a->re + t_re;
  a->im = a->im + t_im;
}

/* In each half, rows a, b, c, d become columns. */
SIRNO_PASS_TARGET static inline void SIRNO_PASS(transpose_halves)(sirno_v8 *a, sirno_v8 *b, sirno_v8 *c, sirno_v8 *d) {
  sirno_v8 ab_low = __builtin_shufflevector(*a, *b, 0, 8, 1, 9, 4, 12, 5, 13);
  sirno_v8 ab_high = __builtin_shufflevector(*a, *b, 2, 10, 3, 11, 6, 14, 7, 15);
  sirno_v8 cd_low = __builtin_shufflevector(*c, *d, 0, 8, 1, 9, 4, 12, 5, 13);
  sirno_v8 cd_high = __builtin_shufflevector(*c, *d, 2, 10, 3, 11, 6, 14, 7, 15);
  *a = __builtin_shufflevector(ab_low, cd_low, 0, 1, 8, 9, 4, 5, 12, 13);
  *b = __builtin_shufflevector(ab_low, cd_low, 2, 3, 10, 11, 6, 7, 14, 15);
  *c = __builtin_shufflevector(ab_high, cd_high, 0, 1, 8, 9, 4, 5, 12, 13);
  *d = __builtin_shufflevector(ab_high, cd_high, 2, 3, 10, 11, 6, 7, 14, 15);
}

/* The groups as quads at their places: group g of middle value m is quad
 * g N/16 + m; the groups of lanes 0-3 go to `to_low`, those of lanes 4-7 to
 * `to_high`. */
SIRNO_PASS_TARGET static inline void SIRNO_PASS(store_tiles)(float *block, uint32_t N, sirno_tile_pair *t,
                                                             uint32_t to_low, uint32_t to_high) {
  uint32_t g;
  SIRNO_PASS(transpose_halves)(&t->e[0].re, &t->e[1].re, &t->e[2].re, &t->e[3].re);
  SIRNO_PASS(transpose_halves)(&t->e[0].im, &t->e[1].im, &t->e[2].im, &t->e[3].im);
  for (g = 0; g < 4u; ++g) {
    float *low = block + 8u * (g * (N / 16u) + to_low);
    float *high = block + 8u * (g * (N / 16u) + to_high);
    store_v4(low, __builtin_shufflevector(t->e[g].re, t->e[g].re, 0, 1, 2, 3));
    store_v4(low + 4, __builtin_shufflevector(t->e[g].im, t->e[g].im, 0, 1, 2, 3));
    if (to_high != to_low) {
      store_v4(high, __builtin_shufflevector(t->e[g].re, t->e[g].re, 4, 5, 6, 7));
      store_v4(high + 4, __builtin_shufflevector(t->e[g].im, t->e[g].im, 4, 5, 6, 7));
    }
  }
}

/* The bit-reversal permutation and stages 1 and 2 (groups of two, then of
 * four elements, the same factors in every lane) in one pass, leaving the
 * block in quads. A tile and the tile of its reversed middle value trade
 * places: both are read, side by side, before either is written. */
SIRNO_PASS_TARGET static void SIRNO_PASS(permute_and_first_two_stages)(float *block, uint32_t N, uint32_t middle_bits,
                                                                       const SIRNO_Complex_FLT *twiddle) {
  sirno_octet w0 = SIRNO_PASS(broadcast8)(twiddle[0]), w1 = SIRNO_PASS(broadcast8)(twiddle[N / 4u]);
  uint32_t middle;
  for (middle = 0; middle < N / 16u; ++middle) {
    uint32_t partner = reverse_bits(middle, middle_bits);
    sirno_tile_pair t;
    if (partner < middle) continue;
    SIRNO_PASS(load_tiles)(&t, block, N, middle, partner);
    SIRNO_PASS(butterfly_octet)(&t.e[0], &t.e[1], &w0);
    SIRNO_PASS(butterfly_octet)(&t.e[2], &t.e[3], &w0);
    SIRNO_PASS(butterfly_octet)(&t.e[0], &t.e[2], &w0);
    SIRNO_PASS(butterfly_octet)(&t.e[1], &t.e[3], &w1);
    SIRNO_PASS(store_tiles)(block, N, &t, partner, middle);
  }
}

/* The permutation and every stage (N = 2^bits, bits >= 4). After the first
 * two, an odd count of stages takes one on its own, the others go in pairs. */
SIRNO_PASS_TARGET static void SIRNO_PASS(all_stages)(float *block, uint32_t N, uint32_t bits,
                                                     const SIRNO_Complex_FLT *twiddle) {
  uint32_t half = 4;
  SIRNO_PASS(permute_and_first_two_stages)(block, N, bits - 4u, twiddle);
  if (bits % 2u != 0) {
    SIRNO_PASS(stage)(block, N, half, twiddle);
    half *= 2u;
  }
  for (; half < N; half *= 4u) SIRNO_PASS(two_stages)(block, N, half, twiddle);
}

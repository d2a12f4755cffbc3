/* Vectors of the float logarithm of one value and of an array: documented
 * values, a grid over the positive floats, and the array form converting
 * every element of every count, the ones after the last block of eight too. */
#include "telvo_log.h"
#include "telvo_vectors.h"

enum { MAX_COUNT = 20, GUARD = 2 };

static float log_flt(float x) { return TELVO_Log10_FLT(x, &flttelvoLog10Coef); }

/* n elements through the array form against the one-value form on the same
 * build: the line counts the elements that differ and the guard elements
 * written past n. */
static void array_of(uint32_t n) {
  float data[MAX_COUNT + GUARD];
  uint32_t i, differing = 0, overrun = 0;
  for (i = 0; i < MAX_COUNT + GUARD; ++i)
    data[i] = telvo_vec_grid(0x3C000000u, 0x47000000u, i, MAX_COUNT + GUARD);
  TELVO_VLog10_FLT(data, n, &flttelvoVLog10Coef);
  for (i = 0; i < MAX_COUNT + GUARD; ++i) {
    float original = telvo_vec_grid(0x3C000000u, 0x47000000u, i, MAX_COUNT + GUARD);
    if (i < n && telvo_vec_bits(data[i]) != telvo_vec_bits(log_flt(original))) ++differing;
    if (i >= n && telvo_vec_bits(data[i]) != telvo_vec_bits(original)) ++overrun;
  }
  oxvec_case("TELVO_VLog10_FLT");
  oxvec_in32((int32_t)n);
  oxvec_out32((int32_t)differing);
  oxvec_out32((int32_t)overrun);
  telvo_vec_check(differing == 0 && overrun == 0);
  oxvec_end();
}

void oxvec_group_telvo_log_flt(void) {
  uint32_t n;
  telvo_vec_flt_expect("TELVO_Log10_FLT", 1.0f, log_flt(1.0f), 0.0f);
  telvo_vec_flt_expect("TELVO_Log10_FLT", -100.0f, log_flt(-100.0f), log_flt(100.0f));
  telvo_vec_flt_case("TELVO_Log10_FLT", log_flt, 10.0f);
  telvo_vec_flt_case("TELVO_Log10_FLT", log_flt, 2.0f);
  telvo_vec_flt_case("TELVO_Log10_FLT", log_flt, 0.0f);
  telvo_vec_flt_grid("TELVO_Log10_FLT", log_flt, 0x00800000u, 0x7F7FFFFFu);
  for (n = 0; n <= MAX_COUNT; ++n) array_of(n);
}

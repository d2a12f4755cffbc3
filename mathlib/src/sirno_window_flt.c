/* Windowing: one product per value. */
#include "sirno_window.h"

void SIRNO_WindowReal_FLT(FLT *data, uint32_t N, const FLT *window) {
  uint32_t i;
  for (i = 0; i < N; ++i) data[i] = data[i] * window[i];
}

/* One real factor scales both parts of an element, so window holds N values, not 2N. */
void SIRNO_WindowComplex_FLT(SIRNO_Complex_FLT *data, uint32_t N, const FLT *window) {
  uint32_t i;
  for (i = 0; i < N; ++i) {
    data[i].re = data[i].re * window[i];
    data[i].im = data[i].im * window[i];
  }
}

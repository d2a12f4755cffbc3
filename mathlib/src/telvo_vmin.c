/*
 * Finds the index of the smallest element; among equal minima the last wins, and n below 2 gives
 * 0.
 */
#include "telvo_vmin.h"

uint32_t TELVO_VMin_F32(const F32 *data, uint32_t n) {
  uint32_t best = 0;
  uint32_t i;
  for (i = 1; i < n; ++i)
    if (data[i] <= data[best]) best = i;
  return best;
}

uint16_t TELVO_VMin_F16(const F16 *data, uint16_t n) {
  uint16_t best = 0;
  uint16_t i;
  for (i = 1; i < n; ++i)
    if (data[i] <= data[best]) best = i;
  return best;
}

#include "telvo_vmin.h"

/* A NaN never compares less or equal, so it is never taken; a NaN in the
 * first place gives way to the first number after it. */
uint32_t TELVO_VMin_FLT(const FLT *data, uint32_t n) {
  uint32_t best = 0;
  uint32_t i;
  for (i = 1; i < n; ++i) {
    FLT value = data[i];
    FLT minimum = data[best];
    if (value <= minimum || (minimum != minimum && value == value)) best = i;
  }
  return best;
}

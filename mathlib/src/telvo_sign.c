/*
 * Sign as a full-scale fraction: -1.0 is exact, +1.0 the largest positive value.
 */
#include "telvo_sign.h"

#include <stdint.h>

F32 TELVO_Sign_F32(F32 x) {
  if (x < 0) return INT32_MIN;
  return x > 0 ? INT32_MAX : 0;
}

F16 TELVO_Sign_F16(F16 x) {
  if (x < 0) return INT16_MIN;
  return x > 0 ? INT16_MAX : 0;
}

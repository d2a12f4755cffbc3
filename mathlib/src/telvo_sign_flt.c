#include "telvo_sign.h"

/* Zero (of either sign) and NaN fail both tests and come back as they are. */
FLT TELVO_Sign_FLT(FLT x) {
  if (x < 0.0f) return -1.0f;
  if (x > 0.0f) return 1.0f;
  return x;
}

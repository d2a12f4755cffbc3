/* The float square root as a function, for firmware that calls it by name;
 * the library's own FLT functions take the instruction inline. */
#include "telvo_sqrt.h"

#include "telvo_fsqrt.h"

FLT TELVO_Sqrt_FLT(FLT x) {
  if (x < 0.0f) return -0.0f;
  if (x == 0.0f || x != x) return x;
  return telvo_fsqrt(x);
}

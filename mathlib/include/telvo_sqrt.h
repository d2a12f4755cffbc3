/* Square root of a non-negative fraction; 0 for zero and negative inputs.
 *
 * Two forms, chosen by the build: the FPU form (Cortex-A53 and Cortex-M4F
 * builds) rounds the input to single precision, keeping about 24 significant
 * bits; the integer bit-by-bit form (Cortex-M0, M0+ and the simulation) gives
 * floor(sqrt) of a 30-bit value, so its F32 result has 16 significant bits.
 * The forms agree in the top bits. */
#ifndef TELVO_SQRT_H
#define TELVO_SQRT_H

#include "oxlen_types.h"

#ifdef __cplusplus
extern "C" {
#endif

F32 TELVO_Sqrt_F32(F32 x);
F16 TELVO_Sqrt_F16(F16 x);

/* The single-precision square root on every build with an FPU: -0.0 for
 * negative inputs; zero (either sign), NaN and +infinity come back
 * unchanged. Correctly rounded on the target builds; the simulation build's
 * form (Newton steps and a neighbour test) is so from 2^-102 upwards. */
FLT TELVO_Sqrt_FLT(FLT x);

#ifdef __cplusplus
}
#endif

#endif

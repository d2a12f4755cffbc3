/*
 * Trapezoidal integrators: each call adds gain times the new and the previous input to a 32-bit
 * accumulator.
 */
#include "telvo_integratortr.h"

#include "kora.h"

/* The accumulator wraps: an integrated angle goes round like an angle. */
F32 TELVO_IntegratorTR_F32(F32 x, TELVO_IntegratorTRParams_F32 *params) {
  F32 previous = params->prevInput;
  params->prevInput = x;
  /* Multiplying each input separately avoids forming x + previous, which can exceed 32 bits. */
  params->acc = KORA_Add_F32(KORA_Add_F32(KORA_MulSat_F32(x, params->gain), KORA_MulSat_F32(params->gain, previous)),
                             params->acc);
  return KORA_ShLSat_F32(params->acc, params->shift);
}

F16 TELVO_IntegratorTR_F16(F16 x, TELVO_IntegratorTRParams_F16 *params) {
  F16 previous = params->prevInput;
  params->prevInput = x;
  params->acc = KORA_Add_F32(
      KORA_Add_F32(KORA_MulSat_F32F16F16(x, params->gain), KORA_MulSat_F32F16F16(params->gain, previous)), params->acc);
  /* Shift and rounding touch only the returned value; acc keeps the full sum. */
  return KORA_RndSat_F16F32(KORA_ShLSat_F32(params->acc, params->shift));
}

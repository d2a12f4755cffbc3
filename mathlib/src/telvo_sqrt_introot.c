/* The fractional square roots of the builds with the integer root
 * (Cortex-M0, M0+ and the simulation). */
#include "telvo_sqrt.h"

#include "telvo_sqrt_int_forms.h"

F32 TELVO_Sqrt_F32(F32 x) { return telvo_sqrt_int_f32(x); }

F16 TELVO_Sqrt_F16(F16 x) { return telvo_sqrt_int_f16(x); }

/* The fractional square roots of the builds with an FPU root (Cortex-A53,
 * and the Cortex-M4F, whose single-precision FPU has the same instruction). */
#include "telvo_sqrt.h"

#include "telvo_sqrt_fpu_forms.h"

F32 TELVO_Sqrt_F32(F32 x) { return telvo_sqrt_fpu_f32(x); }

F16 TELVO_Sqrt_F16(F16 x) { return telvo_sqrt_fpu_f16(x); }

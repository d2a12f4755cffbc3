/* The arc tangents with the library's own tables, for the four-quadrant arc
 * tangents. Being functions of the tables' own objects, they spare their
 * callers the tables' addresses, which position-independent code on the
 * 32-bit cores would fetch through a global offset table. */
#ifndef TELVO_ATAN_OWN_H
#define TELVO_ATAN_OWN_H

#include "oxlen_types.h"

#ifdef __cplusplus
extern "C" {
#endif

F32 telvo_atan_own_f32(F32 x);
F16 telvo_atan_own_f16(F16 x);
FLT telvo_atan_own_flt(FLT x);

#ifdef __cplusplus
}
#endif

#endif

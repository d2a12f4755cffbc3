/* Number formats and vector records of the function library. */
#ifndef OXLEN_TYPES_H
#define OXLEN_TYPES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Q15 fraction: value = n / 32768, range -1.0 (0x8000) to 1 - 2^-15 (0x7FFF). */
typedef int16_t F16;
/* Q31 fraction: value = n / 2^31, range -1.0 (0x80000000) to 1 - 2^-31 (0x7FFFFFFF). */
typedef int32_t F32;
/* IEEE 754 single precision, never saturated. Only the builds with an FPU carry FLT functions. */
typedef float FLT;

/* Two components: alpha/beta (first = alpha), d/q (first = d), sine/cosine (first = sine). */
typedef struct OXLEN_Vector2_F16 {
  F16 first;
  F16 second;
} OXLEN_Vector2_F16;

typedef struct OXLEN_Vector2_F32 {
  F32 first;
  F32 second;
} OXLEN_Vector2_F32;

typedef struct OXLEN_Vector2_FLT {
  FLT first;
  FLT second;
} OXLEN_Vector2_FLT;

/* Three components: the phases a, b, c, or three duty cycles. */
typedef struct OXLEN_Vector3_F16 {
  F16 first;
  F16 second;
  F16 third;
} OXLEN_Vector3_F16;

typedef struct OXLEN_Vector3_F32 {
  F32 first;
  F32 second;
  F32 third;
} OXLEN_Vector3_F32;

typedef struct OXLEN_Vector3_FLT {
  FLT first;
  FLT second;
  FLT third;
} OXLEN_Vector3_FLT;

#ifdef __cplusplus
}
#endif

#endif

/* The FPU's single-precision square root as one instruction. GCC expands
 * sqrtf to the instruction plus a call of libm's sqrtf for the errno of a
 * negative input unless -fno-math-errno is given; the library reports no
 * errors and must not need libm, so the instruction is written out where the
 * core is known. A negative input gives a NaN. */
#ifndef TELVO_FSQRT_H
#define TELVO_FSQRT_H

static inline float telvo_fsqrt(float x) {
#if defined(__GNUC__) && defined(__aarch64__)
  __asm__("fsqrt %s0, %s1" : "=w"(x) : "w"(x));
#elif defined(__GNUC__) && defined(__arm__) && defined(__ARM_FP) && (__ARM_FP & 4)
  __asm__("vsqrt.f32 %0, %1" : "=t"(x) : "t"(x));
#elif defined(__GNUC__) && (defined(__x86_64__) || defined(__SSE_MATH__))
  __asm__("sqrtss %1, %0" : "=x"(x) : "x"(x));
#else
  x = __builtin_sqrtf(x);
#endif
  return x;
}

#endif

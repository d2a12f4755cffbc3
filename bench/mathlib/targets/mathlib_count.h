/* The functions whose instructions per call are counted on the target
 * cores: a name, and a wrapper that calls the library function once on an
 * input drawn from the arrays below. */
#ifndef MATHLIB_COUNT_H
#define MATHLIB_COUNT_H

#include <stdint.h>

enum { MATHLIB_COUNT_INPUTS = 64 };

struct mathlib_count_entry {
  const char* name;
  uint32_t (*call)(uint32_t i); /* i: an index into the inputs, below MATHLIB_COUNT_INPUTS */
};

/* Pseudo-random bit patterns; the FLT table also fills float inputs of its
 * functions' domains from them. */
extern uint32_t mathlib_count_bits[MATHLIB_COUNT_INPUTS];

extern const struct mathlib_count_entry mathlib_count_fixed[];
extern const unsigned mathlib_count_fixed_count;
/* Empty on the cores without an FPU. */
extern const struct mathlib_count_entry* const mathlib_count_float;
extern const unsigned mathlib_count_float_count;
void mathlib_count_prepare_float(void);

#endif

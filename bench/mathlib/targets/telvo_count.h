/* The functions whose instructions per call are counted on the target
 * cores: a name, and a wrapper that calls the library function once on an
 * input drawn from the arrays below. */
#ifndef TELVO_COUNT_H
#define TELVO_COUNT_H

#include <stdint.h>

enum { TELVO_COUNT_INPUTS = 64 };

struct telvo_count_entry {
  const char *name;
  uint32_t (*call)(uint32_t i); /* i: an index into the inputs, below TELVO_COUNT_INPUTS */
};

/* Pseudo-random bit patterns; the FLT table also fills float inputs of its
 * functions' domains from them. */
extern uint32_t telvo_count_bits[TELVO_COUNT_INPUTS];

extern const struct telvo_count_entry telvo_count_fixed[];
extern const unsigned telvo_count_fixed_count;
/* Empty on the cores without an FPU. */
extern const struct telvo_count_entry *const telvo_count_float;
extern const unsigned telvo_count_float_count;
void telvo_count_prepare_float(void);

#endif

/* What the signal-processing blocks share: the widths of their frame ports,
 * and the zeros written after the part of an output frame in use, so that
 * no output depends on what its buffer held before. */
#ifndef SIRNO_FRAME_BLOCK_H
#define SIRNO_FRAME_BLOCK_H

#include <stdint.h>

#include "oxlen_types.h"

enum {
  SIRNO_FRAME_WIDTH = 64,   /* a real frame, or 32 complex values */
  SIRNO_TWIDDLE_WIDTH = 32, /* 16 complex factors */
  SIRNO_SPLIT_WIDTH = 34,   /* 17 complex factors */
  SIRNO_COMPLEX_POINTS = SIRNO_FRAME_WIDTH / 2
};

static inline void sirno_zero_after(FLT* frame, uint32_t used, uint32_t width) {
  uint32_t k;
  for (k = used; k < width; ++k) frame[k] = 0.0f;
}

#endif

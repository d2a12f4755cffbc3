/* What the three FIR blocks share: the width of their history ports and the
 * check that keeps the order and the coefficients within it. */
#ifndef RUNDA_FIR_BLOCK_H
#define RUNDA_FIR_BLOCK_H

#include <stddef.h>

#include "sf_block.h"

enum { RUNDA_FIR_HISTORY_WIDTH = 256 };

/* The order (P1) leaves room for its order + 1 taps in the history, and the
 * coefficients (P2) hold one per tap: otherwise a step would run past a
 * port or past P2. */
static void runda_fir_check_values(SfRecord* block) {
  if (!sf_require_count(block, 1, RUNDA_FIR_HISTORY_WIDTH - 1)) return;
  sf_require_length(block, 2, (size_t)sf_dialog_value(block, 1) + 1u);
}

#endif

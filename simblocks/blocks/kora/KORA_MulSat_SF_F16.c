/* Q15 product, truncated; -1 x -1 gives the maximum. */
#include "kora_block.h"

KORA_BLOCK_2(MulSat, F16, I16, I16, I16);

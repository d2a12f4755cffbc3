/* Q15 product, truncated; -1 x -1 wraps. */
#include "kora_block.h"

KORA_BLOCK_2(Mul, F16, I16, I16, I16);

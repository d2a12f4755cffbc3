/* Single accumulator In1 plus the product In2 x In3, rounded once. */
#include "kora_block.h"

KORA_BLOCK_3(Mac, FLT, SGL, SGL, SGL, SGL);

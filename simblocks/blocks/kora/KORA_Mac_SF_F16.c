/* Q15 accumulator In1 plus the product In2 x In3, wrapping. */
#include "kora_block.h"

KORA_BLOCK_3(Mac, F16, I16, I16, I16, I16);

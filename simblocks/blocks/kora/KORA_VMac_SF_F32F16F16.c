/* Q31 sum of the products of the Q15 pairs In1 x In2 and In3 x In4. */
#include "kora_block.h"

KORA_BLOCK_4(VMac, F32F16F16, I32, I16, I16, I16, I16);

/* Q15 sum of the products In1 x In2 and In3 x In4. */
#include "kora_block.h"

KORA_BLOCK_4(VMac, F16, I16, I16, I16, I16, I16);

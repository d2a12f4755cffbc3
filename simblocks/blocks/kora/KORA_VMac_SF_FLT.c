/* Single sum of the products In1 x In2 and In3 x In4, compensated. */
#include "kora_block.h"

KORA_BLOCK_4(VMac, FLT, SGL, SGL, SGL, SGL, SGL);

/* Single accumulator In1 minus the product In2 x In3, rounded once. */
#include "kora_block.h"

KORA_BLOCK_3(Msu, FLT, SGL, SGL, SGL, SGL);

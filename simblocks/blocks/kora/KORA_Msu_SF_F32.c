/* Q31 accumulator In1 minus the product In2 x In3, wrapping. */
#include "kora_block.h"

KORA_BLOCK_3(Msu, F32, I32, I32, I32, I32);

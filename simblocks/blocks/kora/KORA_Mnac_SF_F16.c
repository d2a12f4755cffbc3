/* Q15 product In2 x In3 minus the accumulator In1, wrapping. */
#include "kora_block.h"

KORA_BLOCK_3(Mnac, F16, I16, I16, I16, I16);

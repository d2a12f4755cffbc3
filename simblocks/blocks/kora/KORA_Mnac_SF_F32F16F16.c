/* Q31 product of the Q15 factors In2, In3 minus the Q31 accumulator In1, wrapping. */
#include "kora_block.h"

KORA_BLOCK_3(Mnac, F32F16F16, I32, I32, I16, I16);

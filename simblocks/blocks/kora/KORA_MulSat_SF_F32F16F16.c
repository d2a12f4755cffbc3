/* Q31 product of two Q15 factors; -1 x -1 gives the maximum. */
#include "kora_block.h"

KORA_BLOCK_2(MulSat, F32F16F16, I32, I16, I16);

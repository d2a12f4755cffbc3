/* Q31 absolute value; the minimum gives the maximum. */
#include "kora_block.h"

KORA_BLOCK_1(AbsSat, F32, I32, I32);

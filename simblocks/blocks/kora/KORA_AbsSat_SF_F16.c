/* Q15 absolute value; the minimum gives the maximum. */
#include "kora_block.h"

KORA_BLOCK_1(AbsSat, F16, I16, I16);

/* Q31 negation; the minimum gives the maximum. */
#include "kora_block.h"

KORA_BLOCK_1(NegSat, F32, I32, I32);

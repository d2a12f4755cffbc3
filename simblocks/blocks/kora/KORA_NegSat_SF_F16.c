/* Q15 negation; the minimum gives the maximum. */
#include "kora_block.h"

KORA_BLOCK_1(NegSat, F16, I16, I16);

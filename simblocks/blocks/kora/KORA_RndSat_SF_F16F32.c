/* Q31 value rounded to Q15, saturating. */
#include "kora_block.h"

KORA_BLOCK_1(RndSat, F16F32, I16, I32);

/* Q15 value In1 rounded to a multiple of 2^In2. */
#include "kora_block.h"

KORA_BLOCK_2(Round, F16, I16, I16, U16);

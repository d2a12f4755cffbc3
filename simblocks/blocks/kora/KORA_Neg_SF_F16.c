/* Q15 negation, wrapping. */
#include "kora_block.h"

KORA_BLOCK_1(Neg, F16, I16, I16);

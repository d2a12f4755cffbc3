/* Q31 negation, wrapping. */
#include "kora_block.h"

KORA_BLOCK_1(Neg, F32, I32, I32);

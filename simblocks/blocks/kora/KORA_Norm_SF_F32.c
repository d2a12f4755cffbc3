/* Redundant sign bits of a Q31 value. */
#include "kora_block.h"

KORA_BLOCK_1(Norm, F32, U16, I32);

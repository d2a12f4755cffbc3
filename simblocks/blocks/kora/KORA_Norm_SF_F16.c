/* Redundant sign bits of a Q15 value. */
#include "kora_block.h"

KORA_BLOCK_1(Norm, F16, U16, I16);

/* Single negation: the sign bit inverted. */
#include "kora_block.h"

KORA_BLOCK_1(Neg, FLT, SGL, SGL);

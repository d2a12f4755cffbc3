/* Q31 absolute value; the minimum wraps to itself. */
#include "kora_block.h"

KORA_BLOCK_1(Abs, F32, I32, I32);

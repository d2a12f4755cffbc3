/* Q15 absolute value; the minimum wraps to itself. */
#include "kora_block.h"

KORA_BLOCK_1(Abs, F16, I16, I16);

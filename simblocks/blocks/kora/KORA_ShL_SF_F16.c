/* Q15 value In1 shifted left by In2, wrapping. */
#include "kora_block.h"

KORA_BLOCK_2(ShL, F16, I16, I16, U16);

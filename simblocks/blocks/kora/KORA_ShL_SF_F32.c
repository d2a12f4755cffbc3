/* Q31 value In1 shifted left by In2, wrapping. */
#include "kora_block.h"

KORA_BLOCK_2(ShL, F32, I32, I32, U16);

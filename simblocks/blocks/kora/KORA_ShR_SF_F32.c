/* Q31 value In1 shifted right by In2, arithmetic. */
#include "kora_block.h"

KORA_BLOCK_2(ShR, F32, I32, I32, U16);

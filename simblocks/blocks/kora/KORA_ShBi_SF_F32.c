/* Q31 value In1 shifted left by a positive In2, right by a negative one. */
#include "kora_block.h"

KORA_BLOCK_2(ShBi, F32, I32, I32, I16);

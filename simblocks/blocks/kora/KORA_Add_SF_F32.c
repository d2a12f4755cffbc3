/* Q31 sum In1 + In2, wrapping. */
#include "kora_block.h"

KORA_BLOCK_2(Add, F32, I32, I32, I32);

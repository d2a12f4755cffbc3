/* Q31 sum In1 + In2, saturating. */
#include "kora_block.h"

KORA_BLOCK_2(AddSat, F32, I32, I32, I32);

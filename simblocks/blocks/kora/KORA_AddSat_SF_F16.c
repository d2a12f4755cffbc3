/* Q15 sum In1 + In2, saturating. */
#include "kora_block.h"

KORA_BLOCK_2(AddSat, F16, I16, I16, I16);

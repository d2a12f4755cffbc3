/* Q15 sum In1 + In2, wrapping. */
#include "kora_block.h"

KORA_BLOCK_2(Add, F16, I16, I16, I16);

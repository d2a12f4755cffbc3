/* Single sum In1 + In2. */
#include "kora_block.h"

KORA_BLOCK_2(Add, FLT, SGL, SGL, SGL);

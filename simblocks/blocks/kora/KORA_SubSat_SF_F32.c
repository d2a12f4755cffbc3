/* Q31 difference In1 - In2, saturating. */
#include "kora_block.h"

KORA_BLOCK_2(SubSat, F32, I32, I32, I32);

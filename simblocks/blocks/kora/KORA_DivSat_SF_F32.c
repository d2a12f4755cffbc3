/* Q31 quotient In1 / In2, saturating. */
#include "kora_block.h"

KORA_BLOCK_2(DivSat, F32, I32, I32, I32);

/* Q15 quotient In1 / In2, saturating. */
#include "kora_block.h"

KORA_BLOCK_2(DivSat, F16, I16, I16, I16);

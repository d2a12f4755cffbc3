/* Q15 difference In1 - In2, saturating. */
#include "kora_block.h"

KORA_BLOCK_2(SubSat, F16, I16, I16, I16);

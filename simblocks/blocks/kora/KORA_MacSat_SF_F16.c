/* Q15 accumulator In1 plus the product In2 x In3, saturating. */
#include "kora_block.h"

KORA_BLOCK_3(MacSat, F16, I16, I16, I16, I16);

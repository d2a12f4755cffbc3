/* Q31 accumulator In1 plus the Q31 product of the Q15 factors In2, In3, saturating. */
#include "kora_block.h"

KORA_BLOCK_3(MacSat, F32F16F16, I32, I32, I16, I16);

/* Q15 value In1 scaled by In2 to Q31: times a non-negative scale, divided by a negative one's magnitude. */
#include "kora_block.h"

KORA_BLOCK_2(Convert, F32F16, I32, I16, I16);

/* Single value In1 times In2 to Q31, saturating. */
#include "kora_block.h"

KORA_BLOCK_2(Convert, F32FLT, I32, SGL, SGL);

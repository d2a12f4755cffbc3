/* Single value In1 times In2 to Q15, saturating. */
#include "kora_block.h"

KORA_BLOCK_2(Convert, F16FLT, I16, SGL, SGL);

/* Single value to Q31, truncated and saturating. */
#include "kora_block.h"

KORA_BLOCK_1(ConvertPU, F32FLT, I32, SGL);

/* Single value to Q15, truncated and saturating. */
#include "kora_block.h"

KORA_BLOCK_1(ConvertPU, F16FLT, I16, SGL);

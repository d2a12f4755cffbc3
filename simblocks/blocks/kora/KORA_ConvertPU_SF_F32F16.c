/* Q15 value to Q31, exact. */
#include "kora_block.h"

KORA_BLOCK_1(ConvertPU, F32F16, I32, I16);

/* Q15 difference In1 - In2, wrapping. */
#include "kora_block.h"

KORA_BLOCK_2(Sub, F16, I16, I16, I16);

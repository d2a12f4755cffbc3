/* Q15 value In1 shifted right by In2, arithmetic. */
#include "kora_block.h"

KORA_BLOCK_2(ShR, F16, I16, I16, U16);

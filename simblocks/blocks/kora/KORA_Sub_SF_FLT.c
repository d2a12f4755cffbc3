/* Single difference In1 - In2. */
#include "kora_block.h"

KORA_BLOCK_2(Sub, FLT, SGL, SGL, SGL);

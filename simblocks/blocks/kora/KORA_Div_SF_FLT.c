/* Single quotient In1 / In2. */
#include "kora_block.h"

KORA_BLOCK_2(Div, FLT, SGL, SGL, SGL);

/* Q15 quotient In1 / In2, truncated, for |In1| < |In2|. */
#include "kora_block.h"

KORA_BLOCK_2(Div, F16, I16, I16, I16);

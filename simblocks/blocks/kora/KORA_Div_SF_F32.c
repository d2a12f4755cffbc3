/* Q31 quotient In1 / In2 with a 16-bit divisor, for |In1| < |In2|. The 32-bit
 * build saturates instead (KORA_Div_SF_F32_w32.c). */
#include "kora_block.h"

KORA_BLOCK_2(Div, F32, I32, I32, I32);

/* The 32-bit build of the Q31 quotient block saturates: models built for
 * that width rely on KORA_DivSat_F32 under this block's name. */
#include "kora_block.h"

KORA_BLOCK_OF_2(Div, F32, KORA_DivSat_F32, I32, I32, I32);

/* Single product. */
#include "kora_block.h"

KORA_BLOCK_2(Mul, FLT, SGL, SGL, SGL);

/* Single absolute value; -0.0 and NaN pass unchanged. */
#include "kora_block.h"

KORA_BLOCK_1(Abs, FLT, SGL, SGL);

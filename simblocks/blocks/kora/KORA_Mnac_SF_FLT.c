/* Single product In2 x In3 minus the accumulator In1, rounded once. */
#include "kora_block.h"

KORA_BLOCK_3(Mnac, FLT, SGL, SGL, SGL, SGL);

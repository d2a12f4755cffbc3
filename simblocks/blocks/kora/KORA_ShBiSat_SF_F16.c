/* Q15 value In1 shifted by In2 in either direction, the left shift saturating. */
#include "kora_block.h"

KORA_BLOCK_2(ShBiSat, F16, I16, I16, I16);

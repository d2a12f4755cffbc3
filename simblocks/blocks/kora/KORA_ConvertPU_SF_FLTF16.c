/* Q15 value to single, exact. */
#include "kora_block.h"

KORA_BLOCK_1(ConvertPU, FLTF16, SGL, I16);

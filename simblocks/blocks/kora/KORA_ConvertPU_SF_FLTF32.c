/* Q31 value to the nearest single. */
#include "kora_block.h"

KORA_BLOCK_1(ConvertPU, FLTF32, SGL, I32);

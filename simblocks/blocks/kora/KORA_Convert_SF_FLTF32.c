/* Q31 value In1 scaled by In2 to single: times a non-negative scale, divided by a negative one's magnitude.
 */
#include "kora_block.h"

KORA_BLOCK_2(Convert, FLTF32, SGL, I32, I32);

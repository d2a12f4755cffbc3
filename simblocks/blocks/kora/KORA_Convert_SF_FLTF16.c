/* Q15 value In1 scaled by In2 to single: times a non-negative scale, divided by a negative one's magnitude.
 */
#include "kora_block.h"

KORA_BLOCK_2(Convert, FLTF16, SGL, I16, I16);

/* Vectors of the target builds' float root below 2^-102, correctly rounded
 * down to the smallest denormal (the simulation build's form is not). */
#include "telvo_sqrt.h"
#include "telvo_vectors.h"

void oxvec_group_telvo_sqrt_flt_target(void) {
  telvo_vec_flt_exact_grid("TELVO_Sqrt_FLT small", TELVO_Sqrt_FLT, 0x00000001u, 0x0C7FFFFFu);
}

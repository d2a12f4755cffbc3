/* Vectors of the float Clarke and Park transforms on dyadic inputs. */
#include "voska_clark.h"
#include "voska_flt_inputs.h"
#include "voska_park.h"

/* Chains the four float transforms, each fed by an earlier one's output: Clarke, then its inverse
   and Park, then Park's inverse. One generator state runs through all cases, so adding or moving a
   draw changes every later input. The Park case lists only the sine/cosine pair; its vector comes
   from the phases in the Clarke case before it. */
void oxvec_group_voska_park_flt(void) {
  uint32_t state = 0x2545F491u;
  int k;
  for (k = 0; k < VOSKA_FLT_CASES; ++k) {
    OXLEN_Vector3_FLT abc, back;
    OXLEN_Vector2_FLT ab, sc, dq, ab2;
    abc.first = voska_dyadic(&state);
    abc.second = voska_dyadic(&state);
    abc.third = voska_dyadic(&state);
    /* The pair is not normalised, so the round trip scales the vector by s^2 + c^2: 0.5 and 0.5
       return half of it. */
    sc.first = voska_dyadic(&state);
    sc.second = voska_dyadic(&state);
    VOSKA_Clark_FLT(&ab, &abc);
    VOSKA_ClarkInv_FLT(&back, &ab);
    VOSKA_Park_FLT(&dq, &sc, &ab);
    VOSKA_ParkInv_FLT(&ab2, &sc, &dq);
    oxvec_case("VOSKA_Clark_FLT");
    voska_in_flt(abc.first);
    voska_in_flt(abc.second);
    voska_in_flt(abc.third);
    oxvec_out_flt(ab.second, VOSKA_FLT_ULPS);
    oxvec_out_flt(back.second, VOSKA_FLT_ULPS);
    oxvec_out_flt(back.third, VOSKA_FLT_ULPS);
    oxvec_end();
    oxvec_case("VOSKA_Park_FLT");
    voska_in_flt(sc.first);
    voska_in_flt(sc.second);
    oxvec_out_flt(dq.first, VOSKA_FLT_ULPS);
    oxvec_out_flt(dq.second, VOSKA_FLT_ULPS);
    oxvec_out_flt(ab2.first, VOSKA_FLT_ULPS);
    oxvec_out_flt(ab2.second, VOSKA_FLT_ULPS);
    oxvec_end();
  }
}

/* Vectors of the float space-vector modulation and ripple elimination on
 * dyadic inputs, beyond the hexagon too. */
#include "voska_elimdcbusrip.h"
#include "voska_flt_inputs.h"
#include "voska_svmstd.h"

/* Feeds the same drawn vector to the ripple elimination and to the modulation and records both in
   one case. The modulation takes the unscaled input, so its sector and duty cycles do not depend
   on the voltage or the modulation index. */
void oxvec_group_voska_svmstd_flt(void) {
  uint32_t state = 0x9E3779B9u;
  int k;
  for (k = 0; k < VOSKA_FLT_CASES; ++k) {
    VOSKA_ElimDcBusRipParams_FLT p;
    OXLEN_Vector2_FLT in, scaled;
    OXLEN_Vector3_FLT duty;
    uint16_t sector;
    in.first = voska_dyadic(&state);
    in.second = voska_dyadic(&state);
    /* Moves the range from [-1, 1] to [0, 2], so the voltage can be zero but not negative. */
    p.dcBusVoltage = voska_dyadic(&state) + 1.0f;
    p.modIndex = voska_dyadic(&state);
    VOSKA_ElimDcBusRip_FLT(&scaled, &in, &p);
    sector = VOSKA_SvmStd_FLT(&duty, &in);
    oxvec_case("VOSKA_SvmStd_FLT");
    voska_in_flt(in.first);
    voska_in_flt(in.second);
    voska_in_flt(p.dcBusVoltage);
    voska_in_flt(p.modIndex);
    oxvec_out_flt(scaled.first, 2);
    oxvec_out_flt(scaled.second, 2);
    oxvec_out16(sector);
    oxvec_out_flt(duty.first, VOSKA_FLT_ULPS);
    oxvec_out_flt(duty.second, VOSKA_FLT_ULPS);
    oxvec_out_flt(duty.third, VOSKA_FLT_ULPS);
    oxvec_end();
  }
}

/* Vectors of the fixed-point space-vector modulation: the documented cases,
 * checked on the build, and sweeps over the whole input square. */
#include "voska_svmstd.h"
#include "oxvec.h"

/* Runs the space-vector modulation in both widths on fixed rows with expected results and then on
   16384 drawn voltages per width without them. A helper records the inputs, the returned sector
   and the three duty cycles. Where a row of expected values is passed, a mismatch adds an error
   text to that case rather than stopping the run. */
enum { VOSKA_SVM_SWEEP = 1 << 14 };

/* Must run while the case is still open, since the text is meant to land in its record. */
static void check(int matches) {
  if (!matches) oxvec_text(" error=documented-value");
}

/* want holds the sector followed by the three duty cycles; null skips the comparison. */
static void case32(F32 alpha, F32 beta, const F32* want) {
  OXLEN_Vector2_F32 in;
  OXLEN_Vector3_F32 out;
  uint16_t sector;
  in.first = alpha;
  in.second = beta;
  sector = VOSKA_SvmStd_F32(&out, &in);
  oxvec_case("VOSKA_SvmStd_F32");
  oxvec_in32(alpha);
  oxvec_in32(beta);
  oxvec_out16(sector);
  oxvec_out32(out.first);
  oxvec_out32(out.second);
  oxvec_out32(out.third);
  if (want) check(sector == want[0] && out.first == want[1] && out.second == want[2] && out.third == want[3]);
  oxvec_end();
}

static void case16(F16 alpha, F16 beta, const F16* want) {
  OXLEN_Vector2_F16 in;
  OXLEN_Vector3_F16 out;
  uint16_t sector;
  in.first = alpha;
  in.second = beta;
  sector = VOSKA_SvmStd_F16(&out, &in);
  oxvec_case("VOSKA_SvmStd_F16");
  oxvec_in16(alpha);
  oxvec_in16(beta);
  oxvec_out16(sector);
  oxvec_out16(out.first);
  oxvec_out16(out.second);
  oxvec_out16(out.third);
  if (want) check(sector == want[0] && out.first == want[1] && out.second == want[2] && out.third == want[3]);
  oxvec_end();
}

void oxvec_group_voska_svmstd(void) {
  /* The centre is one unit below 0.5 here but exactly 0.5, 0x4000, in the 16-bit row. */
  static const F32 centre32[] = {2, 0x3FFFFFFF, 0x3FFFFFFF, 0x3FFFFFFF};
  static const F32 sector1_32[] = {1, 0x63B67AE7, 0x3C498517, 0x1C498517};
  static const F16 centre16[] = {2, 0x4000, 0x4000, 0x4000};
  /* The outer duties mirror each other about 0.5: 2195 + 30573 = 32768. */
  static const F16 left16[] = {3, 2195, 30573, 30573};
  uint32_t k;
  case32(0, 0, centre32);
  case32(0x40000000, 0x20000000, sector1_32);
  case16(0, 0, centre16);
  case16(INT16_MIN, 0, left16);
  oxvec_sweep_begin("VOSKA_SvmStd_F32", VOSKA_SVM_SWEEP);
  for (k = 0; k < VOSKA_SVM_SWEEP; ++k) {
    /* Initialisers in one declaration run left to right, so alpha is drawn before beta. */
    F32 alpha = oxvec_pick32(), beta = oxvec_pick32();
    case32(alpha, beta, 0);
  }
  oxvec_sweep_end();
  oxvec_sweep_begin("VOSKA_SvmStd_F16", VOSKA_SVM_SWEEP);
  for (k = 0; k < VOSKA_SVM_SWEEP; ++k) {
    F16 alpha = oxvec_pick16(), beta = oxvec_pick16();
    case16(alpha, beta, 0);
  }
  oxvec_sweep_end();
}

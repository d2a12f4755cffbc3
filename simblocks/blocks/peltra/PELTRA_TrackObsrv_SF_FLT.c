/* Tracking observer: the angle (Out1) and speed (Out2) estimates from the angle error In1; the controller and
 * integrator state (Out3 to Out6) comes back through In2, In3, In6, In7. */
#include "peltra_trackobsrv.h"
#include "sf_block.h"

/* Performs one tracking observer step in single precision, from fed-back state to new state, with
   no storage in the block. The controller fields and the integrator fields are loaded separately,
   since each has its own accumulator and its own previous value, and both are read back after the
   call. */
void PELTRA_TrackObsrv_w_FLT(FLT in1, FLT in2, FLT in3, FLT in4, FLT in5, FLT in6, FLT in7, FLT p1, FLT p2,
                             FLT p3, FLT* out1, FLT* out2, FLT* out3, FLT* out4, FLT* out5, FLT* out6) {
  PELTRA_TrackObsrvParams_FLT params;
  FLT angle;
  FLT speed;
  params.angleController.cc1 = p1;
  params.angleController.cc2 = p2;
  /* The integrator gain is P3 here; in the F16 block P3 is the controller shift and the gain is
     P4. */
  params.angleIntegrator.gain = p3;
  params.angleController.acc = in2;
  params.angleController.prevError = in3;
  params.angleController.upperLimit = in4;
  params.angleController.lowerLimit = in5;
  /* This accumulator is separate from the controller's In2; crossing the two wires would still
     pass the type check, as both are SF_SGL. */
  params.angleIntegrator.acc = in6;
  params.angleIntegrator.prevInput = in7;
  PELTRA_TrackObsrv_FLT(in1, &angle, &speed, &params);
  *out1 = angle;
  *out2 = speed;
  *out3 = params.angleController.acc;
  *out4 = params.angleController.prevError;
  *out5 = params.angleIntegrator.acc;
  *out6 = params.angleIntegrator.prevInput;
}

static void step(SfRecord* block) {
  PELTRA_TrackObsrv_w_FLT(
      SF_IN(block, 1, FLT), SF_IN(block, 2, FLT), SF_IN(block, 3, FLT), SF_IN(block, 4, FLT),
      SF_IN(block, 5, FLT), SF_IN(block, 6, FLT), SF_IN(block, 7, FLT), SF_PARAM(block, 1, FLT),
      SF_PARAM(block, 2, FLT), SF_PARAM(block, 3, FLT), SF_OUT(block, 1, FLT), SF_OUT(block, 2, FLT),
      SF_OUT(block, 3, FLT), SF_OUT(block, 4, FLT), SF_OUT(block, 5, FLT), SF_OUT(block, 6, FLT));
}

SF_BLOCK(PELTRA_TrackObsrv_SF_FLT, PELTRA_TrackObsrv_w_FLT, step, SF_PARAMS(SF_SGL, SF_SGL, SF_SGL),
         SF_PORTS(SF_SGL, SF_SGL, SF_SGL, SF_SGL, SF_SGL, SF_SGL, SF_SGL),
         SF_PORTS(SF_SGL, SF_SGL, SF_SGL, SF_SGL, SF_SGL, SF_SGL));

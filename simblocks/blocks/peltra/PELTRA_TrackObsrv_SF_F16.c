/* Tracking observer: the angle (Out1) and speed (Out2) estimates from the angle error In1; the controller and
 * integrator state (Out3 to Out6) comes back through In2, In3, In6, In7. */
#include "peltra_trackobsrv.h"
#include "sf_block.h"

/* Performs one tracking observer step on 16-bit signals, with 32-bit accumulators for the
   controller and the integrator. Both parts are loaded from the ports, the library updates them in
   place and returns angle and speed through pointers, and four state values go out for the next
   step. The block itself remembers nothing. */
void PELTRA_TrackObsrv_w_F16(F16 in1, F32 in2, F16 in3, F16 in4, F16 in5, F32 in6, F16 in7, F16 p1, F16 p2,
                             int16_t p3, F16 p4, int16_t p5, F16* out1, F16* out2, F32* out3, F16* out4,
                             F32* out5, F16* out6) {
  PELTRA_TrackObsrvParams_F16 params;
  F16 angle;
  F16 speed;
  params.angleController.cc1 = p1;
  params.angleController.cc2 = p2;
  /* The parameter is signed but the field is not: 3 stays 3, while -1 would turn into 65535, so
     the shift has to be zero or more. */
  params.angleController.shift = (uint16_t)p3;
  params.angleIntegrator.gain = p4;
  params.angleIntegrator.shift = (uint16_t)p5;
  params.angleController.acc = in2;
  params.angleController.prevError = in3;
  /* The limits take In4 and In5 between the two state pairs, which is why Out3 and Out4 return to
     In2 and In3 but Out5 and Out6 to In6 and In7. */
  params.angleController.upperLimit = in4;
  params.angleController.lowerLimit = in5;
  params.angleIntegrator.acc = in6;
  params.angleIntegrator.prevInput = in7;
  PELTRA_TrackObsrv_F16(in1, &angle, &speed, &params);
  *out1 = angle;
  *out2 = speed;
  *out3 = params.angleController.acc;
  *out4 = params.angleController.prevError;
  *out5 = params.angleIntegrator.acc;
  *out6 = params.angleIntegrator.prevInput;
}

static void step(SfRecord* block) {
  PELTRA_TrackObsrv_w_F16(SF_IN(block, 1, F16), SF_IN(block, 2, F32), SF_IN(block, 3, F16),
                          SF_IN(block, 4, F16), SF_IN(block, 5, F16), SF_IN(block, 6, F32),
                          SF_IN(block, 7, F16), SF_PARAM(block, 1, F16), SF_PARAM(block, 2, F16),
                          SF_PARAM(block, 3, int16_t), SF_PARAM(block, 4, F16), SF_PARAM(block, 5, int16_t),
                          SF_OUT(block, 1, F16), SF_OUT(block, 2, F16), SF_OUT(block, 3, F32),
                          SF_OUT(block, 4, F16), SF_OUT(block, 5, F32), SF_OUT(block, 6, F16));
}

SF_BLOCK(PELTRA_TrackObsrv_SF_F16, PELTRA_TrackObsrv_w_F16, step,
         SF_PARAMS(SF_I16, SF_I16, SF_I16, SF_I16, SF_I16),
         SF_PORTS(SF_I16, SF_I32, SF_I16, SF_I16, SF_I16, SF_I32, SF_I16),
         SF_PORTS(SF_I16, SF_I16, SF_I32, SF_I16, SF_I32, SF_I16));

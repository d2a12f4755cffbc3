/* Current loop: the d/q voltage (Out5, Out6) from the required (In2, In3) and measured (In4, In5) currents;
 * the controllers' state (Out1 to Out4) comes back through In6 to In9. The library sets both controllers'
 * limits from the DC-bus voltage In1. */
#include "peltra_currentloop.h"
#include "sf_block.h"

/* Runs one step of the fixed-point d/q current loop as a simulation block that holds no state. The
   wrapper gathers the currents, both controllers' coefficients and their returned state, lets the
   library compute the voltage, and hands the new state out. Out1 to Out4 feed In6 to In9, five
   numbers apart. */
void PELTRA_CurrentLoop_w_F16(F16 in1, F16 in2, F16 in3, F16 in4, F16 in5, F32 in6, F16 in7, F16 p1, F16 p2,
                              uint16_t p3, F32 in8, F16 in9, F16 p4, F16 p5, uint16_t p6, F32* out1,
                              F16* out2, F32* out3, F16* out4, F16* out5, F16* out6) {
  PELTRA_CurrentLoopParams_F16 params;
  OXLEN_Vector2_F16 required = {in2, in3};
  OXLEN_Vector2_F16 measured = {in4, in5};
  OXLEN_Vector2_F16 voltage;
  /* Parameters are grouped by controller here, P1 to P3 for d and P4 to P6 for q, each with its
     own shift. */
  params.controllerD.cc1 = p1;
  params.controllerD.cc2 = p2;
  params.controllerD.shift = p3;
  params.controllerQ.cc1 = p4;
  params.controllerQ.cc2 = p5;
  params.controllerQ.shift = p6;
  params.controllerD.acc = in6;
  params.controllerD.prevError = in7;
  params.controllerQ.acc = in8;
  params.controllerQ.prevError = in9;
  /* The structure holds pointers, not copies, so both vectors have to stay alive until the library
     call returns; as locals of this wrapper they do. */
  params.currentReq = &required;
  params.currentMeas = &measured;
  PELTRA_CurrentLoop_F16(in1, &voltage, &params);
  *out1 = params.controllerD.acc;
  *out2 = params.controllerD.prevError;
  *out3 = params.controllerQ.acc;
  *out4 = params.controllerQ.prevError;
  *out5 = voltage.first;
  *out6 = voltage.second;
}

/* P1 to P3 come before In8 because the argument list finishes the d controller before it starts
   the q controller. */
static void step(SfRecord* block) {
  PELTRA_CurrentLoop_w_F16(SF_IN(block, 1, F16), SF_IN(block, 2, F16), SF_IN(block, 3, F16),
                           SF_IN(block, 4, F16), SF_IN(block, 5, F16), SF_IN(block, 6, F32),
                           SF_IN(block, 7, F16), SF_PARAM(block, 1, F16), SF_PARAM(block, 2, F16),
                           SF_PARAM(block, 3, uint16_t), SF_IN(block, 8, F32), SF_IN(block, 9, F16),
                           SF_PARAM(block, 4, F16), SF_PARAM(block, 5, F16), SF_PARAM(block, 6, uint16_t),
                           SF_OUT(block, 1, F32), SF_OUT(block, 2, F16), SF_OUT(block, 3, F32),
                           SF_OUT(block, 4, F16), SF_OUT(block, 5, F16), SF_OUT(block, 6, F16));
}

/* The accumulators are 32 bits wide and the previous errors 16, hence the alternating SF_I32 and
   SF_I16 for In6 to In9 and Out1 to Out4. */
SF_BLOCK(PELTRA_CurrentLoop_SF_F16, PELTRA_CurrentLoop_w_F16, step,
         SF_PARAMS(SF_I16, SF_I16, SF_U16, SF_I16, SF_I16, SF_U16),
         SF_PORTS(SF_I16, SF_I16, SF_I16, SF_I16, SF_I16, SF_I32, SF_I16, SF_I32, SF_I16),
         SF_PORTS(SF_I32, SF_I16, SF_I32, SF_I16, SF_I16, SF_I16));

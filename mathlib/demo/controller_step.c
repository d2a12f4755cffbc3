/* Prints the closed-loop step response of every controller of the library
 * on a first-order plant, in F16, F32 and FLT next to the same control law
 * in double precision, with each format's largest distance from it. */
#include <math.h>
#include <stdio.h>

#include "controller_step_loop.h"

enum { PRINT_EVERY = 4 };

static void print_controller(step_controller controller) {
  step_response responses[STEP_FORMAT_COUNT];
  double worst[STEP_FORMAT_COUNT] = {0};
  int f, k;
  /* All formats, the ideal one included, must have run before the comparison, because each is
     measured against the ideal response. */
  for (f = 0; f < STEP_FORMAT_COUNT; ++f) step_run(controller, (step_format)f, &responses[f]);
  for (f = 0; f < STEP_IDEAL; ++f)
    for (k = 0; k < STEP_SAMPLES; ++k) {
      /* The distance is taken between plant outputs, not commands, over every sample and not just
         the printed ones. */
      double d = fabs(responses[f].output[k] - responses[STEP_IDEAL].output[k]);
      if (d > worst[f]) worst[f] = d;
    }
  printf("%s: setpoint %.3g, down to %.3g at sample %d; actuator and limits +-%.3g\n", step_controller_name(controller),
         STEP_HIGH, STEP_LOW, STEP_DOWN_AT, STEP_LIMIT);
  /* The output columns run F32, F16, FLT while the flag column runs F16/F32/FLT; the argument
     order of the row below has to follow both. */
  printf("%6s %6s %10s %10s %10s %10s %10s %10s  %s\n", "sample", "setpt", "ideal y", "F32 y", "F16 y", "FLT y",
         "ideal u", "integral", "limit flag F16/F32/FLT");
  for (k = 0; k < STEP_SAMPLES; ++k) {
    /* Prints every fourth sample, and also the one where the setpoint drops even if it is no
       multiple of four. */
    if (k % PRINT_EVERY != 0 && k != STEP_DOWN_AT) continue;
    printf("%6d %6.3f %10.6f %10.6f %10.6f %10.6f %10.6f %10.6f  %d/%d/%d\n", k, step_setpoint(k),
           responses[STEP_IDEAL].output[k], responses[STEP_F32].output[k], responses[STEP_F16].output[k],
           responses[STEP_FLT].output[k], responses[STEP_IDEAL].command[k], responses[STEP_IDEAL].integral[k],
           responses[STEP_F16].limitFlag[k], responses[STEP_F32].limitFlag[k], responses[STEP_FLT].limitFlag[k]);
  }
  /* A distance equal to the bound still passes. Exceeding it only adds the mark to the line; main
     returns 0 either way. */
  for (f = 0; f < STEP_IDEAL; ++f)
    printf("  %s: largest distance from the ideal output %.3g (bound %.3g)%s\n", step_format_name((step_format)f),
           worst[f], step_bound((step_format)f), worst[f] <= step_bound((step_format)f) ? "" : "  OUT OF BOUND");
  printf("\n");
}

int main(void) {
  int c;
  for (c = 0; c < STEP_CONTROLLER_COUNT; ++c) print_controller((step_controller)c);
  return 0;
}

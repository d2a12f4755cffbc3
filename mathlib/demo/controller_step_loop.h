/* Closed-loop step responses of the library's controllers on a first-order
 * plant, in F16, F32 and FLT next to the same control law in double
 * precision. The demo prints them; the host tests hold them to the bounds
 * below. */
#ifndef CONTROLLER_STEP_LOOP_H
#define CONTROLLER_STEP_LOOP_H

#ifdef __cplusplus
extern "C" {
#endif

typedef enum step_controller {
  STEP_PIP,
  STEP_PIPAW,
  STEP_PIR,
  STEP_PIRAW,
  STEP_PIDPAW,
  STEP_CONTROLLER_COUNT
} step_controller;

typedef enum step_format { STEP_F16, STEP_F32, STEP_FLT, STEP_IDEAL, STEP_FORMAT_COUNT } step_format;

enum {
  STEP_SAMPLES = 100,
  /* The setpoint steps from 0 to STEP_HIGH at sample 0 and down to STEP_LOW here. */
  STEP_DOWN_AT = 40
};

#define STEP_HIGH 0.625
#define STEP_LOW 0.25
/* The actuator saturates at +-STEP_LIMIT, and the anti-windup controllers
 * limit their output to the same range; STEP_HIGH is out of reach. */
#define STEP_LIMIT 0.5

/* Largest distance of a format's plant output from the ideal one over the
 * run: the rounding of each step, fed back through the loop. The runs come
 * to about a third of these (F16 3.3e-5, F32 1.1e-8, FLT 1.0e-7). */
#define STEP_BOUND_F32 5e-8
#define STEP_BOUND_F16 1e-4
#define STEP_BOUND_FLT 5e-7

typedef struct step_response {
  double output[STEP_SAMPLES];   /* the plant output after the sample's command */
  double command[STEP_SAMPLES];  /* the controller output */
  double integral[STEP_SAMPLES]; /* integral part (parallel forms) or accumulator, in output units */
  int limitFlag[STEP_SAMPLES];   /* the controller's flag; the recurrent forms have none (0) */
} step_response;

const char *step_controller_name(step_controller controller);
const char *step_format_name(step_format format);
double step_setpoint(int sample);
double step_bound(step_format format);
void step_run(step_controller controller, step_format format, step_response *response);

#ifdef __cplusplus
}
#endif

#endif

/* A block's declaration against the frame. One source file per block and
 * number format defines its wrapper, a step that calls the wrapper with the
 * port and parameter data, and the declaration:
 *
 *   void TELVO_Sin_w_F16(F16 in1, F16* out1) { *out1 = TELVO_Sin_F16(in1, &f16telvoSinCoef); }
 *
 *   static void step(SfRecord* block) { TELVO_Sin_w_F16(SF_IN(block, 1, F16), SF_OUT(block, 1, F16)); }
 *
 *   SF_BLOCK(TELVO_Sin_SF_F16, TELVO_Sin_w_F16, step, SF_NO_PARAMS, SF_PORTS(SF_I16), SF_PORTS(SF_I16));
 *
 * The frame (sf_callbacks.c, sf_entry.c) turns the declaration into the
 * callbacks and the entry point. Ports, parameters and their data types
 * come from the declaration alone; port and parameter numbers count from 1,
 * as In1, Out1 and P1 do. */
#ifndef SF_BLOCK_H
#define SF_BLOCK_H

#include <stddef.h>
#include <stdint.h>

#include "sf_record.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A port (width 1 or more) or a dialog parameter (width 1: a real scalar;
 * width 0: a real vector of any length). */
typedef struct SfValueSpec {
  int16_t type_id;
  uint16_t width;
} SfValueSpec;

/* A block's own check of its dialog values (counts and lengths its ports
 * bound), run after the frame's checks of the parameters' shapes: it sets
 * the error status on the first bad value. */
typedef void (*SfValueCheck)(SfRecord* block);

typedef struct SfBlockSpec {
  const char* name;
  const char* wrapper;
  void (*step)(SfRecord* block);
  uint16_t param_count;
  const SfValueSpec* params;
  uint16_t input_count;
  const SfValueSpec* inputs;
  uint16_t output_count;
  const SfValueSpec* outputs;
  SfValueCheck check_values; /* NULL: the shapes are all */
} SfBlockSpec;

/* The one block of a plug-in, defined by SF_BLOCK. */
extern const SfBlockSpec sf_block;

#define SF_I16 \
  { SF_TYPE_INT16, 1 }
#define SF_U16 \
  { SF_TYPE_UINT16, 1 }
#define SF_I32 \
  { SF_TYPE_INT32, 1 }
#define SF_U32 \
  { SF_TYPE_UINT32, 1 }
#define SF_SGL \
  { SF_TYPE_SINGLE, 1 }
#define SF_BOOL \
  { SF_TYPE_BOOLEAN, 1 }
#define SF_VECTOR(type_id, width) \
  { type_id, width }
#define SF_VECTOR_PARAM(type_id) \
  { type_id, 0 }

/* A list of ports or parameters: its count and its entries. */
#define SF_PORTS(...)                                                                                   \
  (uint16_t)(sizeof((const SfValueSpec[]){__VA_ARGS__}) / sizeof(SfValueSpec)), (const SfValueSpec[]) { \
    __VA_ARGS__                                                                                         \
  }
#define SF_PARAMS(...) SF_PORTS(__VA_ARGS__)
#define SF_NO_PARAMS 0, NULL
#define SF_NO_PORTS 0, NULL

#define SF_BLOCK(name, wrapper, step, params, inputs, outputs) \
  const SfBlockSpec sf_block = {#name, #wrapper, step, params, inputs, outputs, NULL}
/* A block whose parameters must also pass check_values. */
#define SF_BLOCK_CHECKED(name, wrapper, step, check_values, params, inputs, outputs) \
  const SfBlockSpec sf_block = {#name, #wrapper, step, params, inputs, outputs, check_values}

/* For check_values; parameters count from 1. Each answers 1 when the value
 * passes, else sets the error status ("Parameter 1 must be a whole number
 * from 0 to 255") and answers 0. A parameter with no element fails. */
int sf_require_count(SfRecord* block, int param, unsigned most);
/* Parameter param holds at least `least` elements. */
int sf_require_length(SfRecord* block, int param, size_t least);
/* The first element of parameter param; 0 when it has none. */
double sf_dialog_value(SfRecord* block, int param);
/* The number of elements of parameter param (0 for none), for a step whose
 * wrapper must stay inside a vector parameter. */
uint32_t sf_param_count(SfRecord* block, int param);

/* Step access. */
static inline const void* sf_input_data(SfRecord* block, int port) {
  return block->ops->input_data(block, port - 1);
}
static inline void* sf_output_data(SfRecord* block, int port) {
  return block->ops->output_data(block, port - 1);
}
static inline const void* sf_param_data(SfRecord* block, int param) {
  return block->ops->runtime_param_data(block, param - 1);
}

#define SF_IN(block, port, T) (*(const T*)sf_input_data(block, port))
#define SF_IN_PTR(block, port, T) ((const T*)sf_input_data(block, port))
#define SF_OUT(block, port, T) ((T*)sf_output_data(block, port))
#define SF_PARAM(block, param, T) (*(const T*)sf_param_data(block, param))
#define SF_PARAM_PTR(block, param, T) ((const T*)sf_param_data(block, param))

#ifdef __cplusplus
}
#endif

#endif

/* The block interface of the simulator, our own layer: the block record
 * that the host hands to a plug-in's mexFunction, the host operations the
 * block's callbacks use (by role), and the calls a plug-in answers.
 *
 * Calling protocol: mexFunction(0, NULL, 2, prhs) with
 *   prhs[0]  1 x 1 real double: the call (SfCall)
 *   prhs[1]  1 x 2 real double: the record's address, low and high 32 bits
 * A call the block does not answer, or a record it cannot use, ends with
 * mexErrMsgTxt; everything a callback refuses or reports goes through the
 * record's error status.
 *
 * Indices in the operations count from 0. An operation that a host leaves
 * NULL is not available in that host; the callbacks check the ones that may
 * be missing (the attribute check, reserved identifiers, run-time parameter
 * counts, the type look-up). */
#ifndef SF_RECORD_H
#define SF_RECORD_H

#include <stdint.h>

#include "mx_api.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SF_RECORD_VERSION 1u

typedef enum SfCall {
  SF_CALL_CHECK_PARAMETERS = 1,
  SF_CALL_INITIALIZE_SIZES = 2,
  SF_CALL_INITIALIZE_SAMPLE_TIMES = 3,
  SF_CALL_SET_WORK_WIDTHS = 4,
  SF_CALL_OUTPUTS = 5,
  SF_CALL_TERMINATE = 6,
  /* Propagation and the other optional methods: no block implements them. */
  SF_CALL_SET_INPUT_PORT_WIDTH = 7,
  SF_CALL_SET_OUTPUT_PORT_WIDTH = 8,
  SF_CALL_SET_INPUT_PORT_DATA_TYPE = 9,
  SF_CALL_SET_OUTPUT_PORT_DATA_TYPE = 10,
  SF_CALL_SET_INPUT_PORT_COMPLEXITY = 11,
  SF_CALL_SET_OUTPUT_PORT_COMPLEXITY = 12,
  SF_CALL_SET_INPUT_PORT_SAMPLE_TIME = 13,
  SF_CALL_SET_OUTPUT_PORT_SAMPLE_TIME = 14,
  SF_CALL_ZERO_CROSSINGS = 15,
  SF_CALL_TIME_OF_NEXT_VAR_HIT = 16,
  SF_CALL_GET_SIM_STATE = 17,
  SF_CALL_SET_SIM_STATE = 18
} SfCall;

/* Built-in data type ids. */
enum {
  SF_TYPE_DOUBLE = 0,
  SF_TYPE_SINGLE = 1,
  SF_TYPE_INT8 = 2,
  SF_TYPE_UINT8 = 3,
  SF_TYPE_INT16 = 4,
  SF_TYPE_UINT16 = 5,
  SF_TYPE_INT32 = 6,
  SF_TYPE_UINT32 = 7,
  SF_TYPE_BOOLEAN = 8,
  /* In an attribute record: any data type passes. */
  SF_TYPE_ANY = -1,
  SF_TYPE_INVALID = -10
};

typedef enum SfSimMode {
  SF_MODE_NORMAL = 0,
  SF_MODE_SIZES_ONLY = 1,
  SF_MODE_CODE_GENERATION = 2,
  SF_MODE_EXTERNAL = 3
} SfSimMode;

/* What code generation builds. */
typedef enum SfCodegenTarget {
  SF_TARGET_NONE = 0,
  SF_TARGET_CODE = 1,
  SF_TARGET_MODEL_REFERENCE_SIM = 2,
  SF_TARGET_MODEL_REFERENCE_CODE = 3
} SfCodegenTarget;

enum { SF_REAL = 0, SF_COMPLEX = 1 };

enum { SF_INPUT = 0, SF_OUTPUT = 1 };

typedef enum SfPortProperty {
  SF_PORT_DATA_TYPE = 0,
  SF_PORT_WIDTH = 1,
  SF_PORT_COMPLEXITY = 2,
  SF_PORT_DIRECT_FEEDTHROUGH = 3,  /* inputs */
  SF_PORT_REQUIRED_CONTIGUOUS = 4, /* inputs */
  SF_PORT_OVERWRITABLE = 5,        /* inputs: an output may share the buffer */
  SF_PORT_OPTIMISATION = 6,        /* SF_OPTIM_* bits */
  SF_PORT_ACCEPTS_EXPRESSION = 7,  /* inputs, in generated code */
  SF_PORT_IS_EXPRESSION = 8        /* outputs, in generated code */
} SfPortProperty;

enum { SF_OPTIM_REUSABLE = 1, SF_OPTIM_LOCAL = 2 };

/* The callbacks besides the four every block has. */
enum { SF_METHOD_CHECK_PARAMETERS = 1, SF_METHOD_SET_WORK_WIDTHS = 2 };

/* Sample time -1 is inherited; offset 1 keeps it fixed in minor steps. */
#define SF_INHERITED_SAMPLE_TIME (-1.0)
#define SF_FIXED_IN_MINOR_STEP_OFFSET 1.0

/* These records cross the plug-in boundary; the host checks their layout
 * for both pointer widths. */
#pragma pack(push, 1)

typedef struct SfParamAttributes {
  const char* name;
  int32_t dim_count;
  int32_t dims[2];
  int32_t data_type; /* SF_TYPE_ANY or an id */
  int32_t complexity;
} SfParamAttributes;

typedef struct SfReservedIdentifier {
  const char* name;
  int32_t is_calibration;
  int32_t is_data_type;
  const char* block_path;
} SfReservedIdentifier;

typedef struct SfRecord SfRecord;

typedef struct SfHostOps {
  int (*sim_mode)(SfRecord* block);
  int (*codegen_target)(SfRecord* block);

  int (*dialog_param_count)(SfRecord* block);
  void (*set_expected_param_count)(SfRecord* block, int count);
  const mxArray* (*dialog_param)(SfRecord* block, int index);
  void (*set_param_not_tunable)(SfRecord* block, int index);
  /* 1 when the value has the attributes; 0 with the error status set. */
  int (*check_param_attributes)(SfRecord* block, int index, const SfParamAttributes* expected);

  void (*set_error)(SfRecord* block, const char* message);
  /* NULL when no error is set. */
  const char* (*error_status)(SfRecord* block);

  void (*declare_methods)(SfRecord* block, uint32_t methods);
  void (*set_num_pwork)(SfRecord* block, int count);
  /* The count setters answer 0 when they refuse. */
  int (*set_num_dwork)(SfRecord* block, int count);
  int (*set_num_input_ports)(SfRecord* block, int count);
  int (*set_num_output_ports)(SfRecord* block, int count);
  void (*set_port_property)(SfRecord* block, int direction, int port, int property, int value);
  int (*register_reserved_identifier)(SfRecord* block, const SfReservedIdentifier* identifier);
  void (*set_model_reference_normal_mode)(SfRecord* block, int supported);
  void (*set_num_sample_times)(SfRecord* block, int count);
  void (*set_options)(SfRecord* block, uint32_t options);
  void (*set_made_for_version)(SfRecord* block, const char* version);

  void (*set_sample_time)(SfRecord* block, int index, double period);
  void (*set_offset_time)(SfRecord* block, int index, double offset);
  void (*set_model_reference_default_inheritance)(SfRecord* block);

  int (*set_num_runtime_params)(SfRecord* block, int count);
  int (*data_type_id)(SfRecord* block, const char* name);
  int (*register_runtime_param)(SfRecord* block, int dialog_index, int runtime_index, const char* name,
                                int type_id);

  const void* (*input_data)(SfRecord* block, int port);
  void* (*output_data)(SfRecord* block, int port);
  const void* (*runtime_param_data)(SfRecord* block, int index);
} SfHostOps;

struct SfRecord {
  uint32_t version; /* SF_RECORD_VERSION */
  uint32_t size;    /* sizeof(SfRecord) */
  const SfHostOps* ops;
  void* host;
  /* The plug-in file's base name: the block refuses a name other than its own. */
  const char* file_name;
  const char* block_path;
};

#pragma pack(pop)

#ifdef __cplusplus
}
#endif

#endif

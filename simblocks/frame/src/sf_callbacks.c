/* The callbacks every block shares: parameter checks, sizes, sample time,
 * run-time parameters and the step, all from the block's declaration. */
#include "sf_callbacks.h"

#include "sf_block.h"
#include "sf_text.h"

/* Drives the host through the operation table S->ops, using only the constant declaration
   sf_block, and keeps no state of its own between calls. mdlInitializeSizes settles the parameters
   first and only then declares ports, reserved name, sample time count and options; a refusal on
   the way ends it early. Sample times, run-time parameters and the step arrive later as separate
   calls. The callbacks return nothing, so a failed parameter check is known only from the record's
   error status. */
static int is_vector_param(int index) { return sf_block.params[index].width == 0; }

/* Index counts from 0 and the name from 1: index 0 gives "P1" for a dialog parameter and "p1" for
   a run-time one. */
static void param_name(SfText* name, const char* prefix, int index) {
  sf_text_clear(name);
  sf_text_append(name, prefix);
  sf_text_append_number(name, (unsigned)index + 1u);
}

/* Fills the expected attributes of parameter index, or sets the error and
 * answers 0 when a vector parameter is given as a matrix. */
static int expected_attributes(SfRecord* S, int index, const SfText* name, SfParamAttributes* expected) {
  /* Only the pointer is stored, so the caller's name buffer must outlive its use of expected. */
  expected->name = name->chars;
  expected->dim_count = 2;
  expected->dims[0] = 1;
  expected->dims[1] = 1;
  expected->data_type = SF_TYPE_ANY;
  expected->complexity = SF_REAL;
  if (!is_vector_param(index)) return 1;
  const int* dims = mxGetDimensions_700(S->ops->dialog_param(S, index));
  /* A row or a column passes, whatever its length: 1 x 5 and 5 x 1 are accepted, 2 x 3 is refused.
     An empty 0 x 0 value passes too. */
  if (dims[0] > 1 && dims[1] > 1) {
    SfText message;
    sf_text_clear(&message);
    sf_text_append(&message, "Parameter ");
    sf_text_append_number(&message, (unsigned)index + 1u);
    sf_text_append(&message, " must be a vector");
    S->ops->set_error(S, message.chars);
    return 0;
  }
  /* The value's own dimensions become the expected ones, so the host's attribute check cannot fail
     a vector on its length. */
  expected->dims[0] = dims[0];
  expected->dims[1] = dims[1];
  return 1;
}

/* Runs both during size initialisation and as a call of its own, and stops at the first parameter
   that fails, with the error status already set. */
void mdlCheckParameters(SfRecord* S) {
  int sizes_only = S->ops->sim_mode(S) == SF_MODE_SIZES_ONLY;
  int skipped_empty = 0;
  int index;
  for (index = 0; index < sf_block.param_count; ++index) {
    SfText name;
    SfParamAttributes expected;
    /* An empty value is checked on a later pass. */
    if (sizes_only && mxIsEmpty(S->ops->dialog_param(S, index))) {
      /* Remembered because the block's own checks need every value: sf_require_count, for one,
         fails a parameter with no element, which would turn a value still to come into an error. */
      skipped_empty = 1;
      continue;
    }
    param_name(&name, "P", index);
    if (!expected_attributes(S, index, &name, &expected)) return;
    /* Without the host's check the shapes stay unchecked, but the block's
     * own value checks still guard its ports. */
    if (S->ops->check_param_attributes == NULL) break;
    if (!S->ops->check_param_attributes(S, index, &expected)) return;
  }
  if (sf_block.check_values != NULL && !skipped_empty) sf_block.check_values(S);
}

/* Answers 0 when initialisation must stop. The expected count is announced before any comparison,
   also for a block without parameters. */
static int accepts_parameters(SfRecord* S) {
  int index;
  S->ops->set_expected_param_count(S, sf_block.param_count);
  if (sf_block.param_count == 0) return 1;
  /* Must precede the checks, which fetch each declared parameter by index from the dialog. */
  if (S->ops->dialog_param_count(S) != sf_block.param_count) return 0;
  mdlCheckParameters(S);
  if (S->ops->error_status(S) != NULL) return 0;
  for (index = 0; index < sf_block.param_count; ++index) S->ops->set_param_not_tunable(S, index);
  return 1;
}

/* Runs only after the host has accepted the number of inputs, since each property is addressed by
   port index. */
static void declare_inputs(SfRecord* S) {
  int port;
  for (port = 0; port < sf_block.input_count; ++port) {
    const SfValueSpec* spec = &sf_block.inputs[port];
    S->ops->set_port_property(S, SF_INPUT, port, SF_PORT_DATA_TYPE, spec->type_id);
    S->ops->set_port_property(S, SF_INPUT, port, SF_PORT_WIDTH, spec->width);
    S->ops->set_port_property(S, SF_INPUT, port, SF_PORT_COMPLEXITY, SF_REAL);
    S->ops->set_port_property(S, SF_INPUT, port, SF_PORT_DIRECT_FEEDTHROUGH, 1);
    /* A vector input is read in place by the wrapper: no expression, no sharing. */
    if (spec->width == 1) {
      S->ops->set_port_property(S, SF_INPUT, port, SF_PORT_ACCEPTS_EXPRESSION, 1);
      S->ops->set_port_property(S, SF_INPUT, port, SF_PORT_OVERWRITABLE, 1);
    }
    S->ops->set_port_property(S, SF_INPUT, port, SF_PORT_OPTIMISATION, SF_OPTIM_REUSABLE | SF_OPTIM_LOCAL);
    S->ops->set_port_property(S, SF_INPUT, port, SF_PORT_REQUIRED_CONTIGUOUS, 1);
  }
}

static void declare_outputs(SfRecord* S) {
  int port;
  for (port = 0; port < sf_block.output_count; ++port) {
    const SfValueSpec* spec = &sf_block.outputs[port];
    S->ops->set_port_property(S, SF_OUTPUT, port, SF_PORT_DATA_TYPE, spec->type_id);
    S->ops->set_port_property(S, SF_OUTPUT, port, SF_PORT_WIDTH, spec->width);
    S->ops->set_port_property(S, SF_OUTPUT, port, SF_PORT_COMPLEXITY, SF_REAL);
    S->ops->set_port_property(S, SF_OUTPUT, port, SF_PORT_OPTIMISATION, SF_OPTIM_REUSABLE | SF_OPTIM_LOCAL);
    S->ops->set_port_property(S, SF_OUTPUT, port, SF_PORT_IS_EXPRESSION, 0);
  }
}

/* External mode counts as generating code whatever the target; code generation mode counts only
   with a target other than SF_TARGET_NONE. */
static int generates_code(SfRecord* S) {
  int mode = S->ops->sim_mode(S);
  if (mode == SF_MODE_EXTERNAL) return 1;
  if (mode != SF_MODE_CODE_GENERATION) return 0;
  return S->ops->codegen_target(S) != SF_TARGET_NONE;
}

/* Generated code calls the wrapper by name, so the name is reserved. */
static int reserve_wrapper_name(SfRecord* S) {
  SfReservedIdentifier identifier;
  /* Nothing to reserve in a plain simulation, so this is success. When code is generated, a host
     without the operation makes the reservation fail instead, and initialisation stops. */
  if (!generates_code(S)) return 1;
  if (S->ops->register_reserved_identifier == NULL) return 0;
  identifier.name = sf_block.wrapper;
  identifier.is_calibration = 0;
  identifier.is_data_type = 0;
  identifier.block_path = S->block_path;
  return S->ops->register_reserved_identifier(S, &identifier);
}

void mdlInitializeSizes(SfRecord* S) {
  if (!accepts_parameters(S)) return;
  S->ops->set_num_pwork(S, 0);
  if (!S->ops->set_num_dwork(S, 0)) return;
  if (!S->ops->set_num_input_ports(S, sf_block.input_count)) return;
  declare_inputs(S);
  if (!S->ops->set_num_output_ports(S, sf_block.output_count)) return;
  declare_outputs(S);
  if (!reserve_wrapper_name(S)) return;
  S->ops->set_model_reference_normal_mode(S, 1);
  S->ops->set_num_sample_times(S, 1);
  S->ops->set_options(S, SF_BLOCK_OPTIONS);
  S->ops->set_made_for_version(S, SF_MADE_FOR_VERSION);
}

void mdlInitializeSampleTimes(SfRecord* S) {
  S->ops->set_sample_time(S, 0, SF_INHERITED_SAMPLE_TIME);
  S->ops->set_offset_time(S, 0, SF_FIXED_IN_MINOR_STEP_OFFSET);
  S->ops->set_model_reference_default_inheritance(S);
}

/* The host looks types up by name, so these strings must match its spelling. */
static const char* type_name(int type_id) {
  switch (type_id) {
    case SF_TYPE_SINGLE:
      return "single";
    case SF_TYPE_INT16:
      return "int16";
    case SF_TYPE_UINT16:
      return "uint16";
    case SF_TYPE_INT32:
      return "int32";
    case SF_TYPE_UINT32:
      return "uint32";
    default:
      return "";
  }
}

void mdlSetWorkWidths(SfRecord* S) {
  int index;
  /* The count has to be accepted before any run-time parameter is registered. */
  if (S->ops->set_num_runtime_params == NULL || !S->ops->set_num_runtime_params(S, sf_block.param_count))
    return;
  for (index = 0; index < sf_block.param_count; ++index) {
    SfText name;
    /* Stays in place when the host offers no type look-up, and is then passed on as the type id. */
    int type_id = SF_TYPE_INVALID;
    if (S->ops->data_type_id != NULL)
      type_id = S->ops->data_type_id(S, type_name(sf_block.params[index].type_id));
    param_name(&name, "p", index);
    /* Dialog and run-time index are the same, which lets the step's SF_PARAM(block, 1, T) read the
       value of P1. */
    S->ops->register_runtime_param(S, index, index, name.chars, type_id);
  }
}

void mdlOutputs(SfRecord* S, int tid) {
  (void)tid;
  sf_block.step(S);
}

/* No work vectors are requested at initialisation, so there is nothing to release. */
void mdlTerminate(SfRecord* S) { (void)S; }

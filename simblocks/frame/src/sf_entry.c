/* The plug-in's entry point: checks the call and the record, refuses a
 * plug-in file renamed away from the block's name, and dispatches to the
 * callbacks. The calls no block implements get the entry point's own
 * errors. */
#include "sf_block.h"
#include "sf_callbacks.h"
#include "sf_text.h"

/* Receives each host call as two double arrays, rebuilds the record pointer from the second and
   uses the first to pick a callback. The array shapes are checked before their elements are read,
   and the record's version and size before a callback gets it. Refusals made here go out through
   mexErrMsgTxt with the block's name in front, while the callbacks report through the record's
   error status. After a refusal control returns straight to the host. */
static int is_real_row(const mxArray* array, size_t columns) {
  return array != NULL && mxIsNumeric(array) && !mxIsComplex(array) && mxGetM(array) == 1 &&
         mxGetN(array) == columns;
}

/* A whole number in [0, limit), or -1: the host's doubles are not trusted. */
static double whole_number(double value, double limit) {
  /* The range test comes first because converting a negative or too large double to an integer is
     undefined; its negated form also catches NaN. For 2.5 the conversion gives 2, which differs,
     so the answer is -1. */
  if (!(value >= 0.0 && value < limit) || value != (double)(uint64_t)value) return -1.0;
  return value;
}

static SfRecord* record_of(const mxArray* address) {
  const double* halves = mxGetPr(address);
  double low = whole_number(halves[0], 4294967296.0);
  double high = whole_number(halves[1], 4294967296.0);
  uint64_t bits;
  SfRecord* record;
  if (low < 0.0 || high < 0.0) return NULL;
  /* Low 4096 and high 1 give 4096 + 4294967296 = 4294971392. */
  bits = (uint64_t)low | (uint64_t)high << 32;
  record = (SfRecord*)(uintptr_t)bits;
  /* With 32-bit pointers the cast drops the high half, so a non-zero high half shows up here as a
     difference. */
  if ((uint64_t)(uintptr_t)record != bits || record == NULL) return NULL;
  /* Both fields lead the record and are compared before any other is used, because the remaining
     layout depends on them. */
  if (record->version != SF_RECORD_VERSION || record->size != sizeof(SfRecord)) return NULL;
  return record;
}

static void refuse(const char* what) {
  SfText message;
  sf_text_clear(&message);
  sf_text_append(&message, sf_block.name);
  sf_text_append(&message, ": ");
  sf_text_append(&message, what);
  mexErrMsgTxt(message.chars);
}

static const char* unanswered_call(int call) {
  switch (call) {
    case SF_CALL_SET_INPUT_PORT_WIDTH:
      return "input port width propagation is not implemented";
    case SF_CALL_SET_OUTPUT_PORT_WIDTH:
      return "output port width propagation is not implemented";
    case SF_CALL_SET_INPUT_PORT_DATA_TYPE:
      return "input port data type propagation is not implemented";
    case SF_CALL_SET_OUTPUT_PORT_DATA_TYPE:
      return "output port data type propagation is not implemented";
    case SF_CALL_SET_INPUT_PORT_COMPLEXITY:
      return "input port complexity propagation is not implemented";
    case SF_CALL_SET_OUTPUT_PORT_COMPLEXITY:
      return "output port complexity propagation is not implemented";
    case SF_CALL_SET_INPUT_PORT_SAMPLE_TIME:
      return "input port sample time propagation is not implemented";
    case SF_CALL_SET_OUTPUT_PORT_SAMPLE_TIME:
      return "output port sample time propagation is not implemented";
    case SF_CALL_ZERO_CROSSINGS:
      return "zero crossings are not implemented";
    case SF_CALL_TIME_OF_NEXT_VAR_HIT:
      return "a variable sample time is not implemented";
    case SF_CALL_GET_SIM_STATE:
    case SF_CALL_SET_SIM_STATE:
      return "the simulation state is not implemented";
    /* This call and the next get here only when the block has no parameters; otherwise mexFunction
       handles them. */
    case SF_CALL_CHECK_PARAMETERS:
      return "the block has no dialog parameters to check";
    case SF_CALL_SET_WORK_WIDTHS:
      return "the block has no run-time parameters";
    default:
      return "unknown call";
  }
}

static void initialize_sizes(SfRecord* S) {
  /* Done before anything is declared to the host, so a renamed plug-in leaves no partial setup. */
  if (S->file_name == NULL || !sf_text_equal(S->file_name, sf_block.name)) {
    SfText message;
    sf_text_clear(&message);
    sf_text_append(&message, "the S-function name does not match the file name ");
    sf_text_append(&message, S->file_name != NULL ? S->file_name : "(none)");
    refuse(message.chars);
    return;
  }
  /* The two optional callbacks are announced only for a block with parameters, matching the
     param_count tests in mexFunction. */
  S->ops->declare_methods(
      S, sf_block.param_count > 0 ? SF_METHOD_CHECK_PARAMETERS | SF_METHOD_SET_WORK_WIDTHS : 0u);
  mdlInitializeSizes(S);
}

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  SfRecord* S;
  int call;
  (void)nlhs;
  (void)plhs;
  if (nrhs != 2 || !is_real_row(prhs[0], 1) || !is_real_row(prhs[1], 2)) {
    refuse("expects a call number and a block record");
    return;
  }
  S = record_of(prhs[1]);
  if (S == NULL) {
    refuse("the block record is of another version or size");
    return;
  }
  /* A fraction, a negative or a value from 1000 up becomes -1 and ends as "unknown call"; the
     limit also keeps the cast within int. */
  call = (int)whole_number(mxGetPr(prhs[0])[0], 1000.0);
  switch (call) {
    case SF_CALL_INITIALIZE_SIZES:
      initialize_sizes(S);
      return;
    case SF_CALL_INITIALIZE_SAMPLE_TIMES:
      mdlInitializeSampleTimes(S);
      return;
    case SF_CALL_OUTPUTS:
      mdlOutputs(S, 0);
      return;
    case SF_CALL_TERMINATE:
      mdlTerminate(S);
      return;
    case SF_CALL_CHECK_PARAMETERS:
      /* Leaves the switch for the shared refusal at the end. */
      if (sf_block.param_count == 0) break;
      mdlCheckParameters(S);
      return;
    case SF_CALL_SET_WORK_WIDTHS:
      if (sf_block.param_count == 0) break;
      mdlSetWorkWidths(S);
      return;
    default:
      break;
  }
  refuse(unanswered_call(call));
}

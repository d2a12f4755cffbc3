/* The helpers of a block's own value checks: counts and lengths that its
 * port widths bound, refused with a message before any step can run past a
 * port. */
#include "sf_block.h"
#include "sf_text.h"

static const mxArray* dialog_param(SfRecord* S, int param) { return S->ops->dialog_param(S, param - 1); }

static size_t element_count(SfRecord* S, int param) {
  const mxArray* value = dialog_param(S, param);
  if (value == NULL || mxIsEmpty(value)) return 0;
  return mxGetM(value) * mxGetN(value);
}

double sf_dialog_value(SfRecord* S, int param) {
  if (element_count(S, param) == 0) return 0.0;
  return mxGetPr(dialog_param(S, param))[0];
}

uint32_t sf_param_count(SfRecord* S, int param) {
  uint64_t count = element_count(S, param);
  return count > UINT32_MAX ? UINT32_MAX : (uint32_t)count;
}

static void refuse(SfRecord* S, int param, const char* what, unsigned number, const char* rest) {
  SfText message;
  sf_text_clear(&message);
  sf_text_append(&message, "Parameter ");
  sf_text_append_number(&message, (unsigned)param);
  sf_text_append(&message, what);
  sf_text_append_number(&message, number);
  sf_text_append(&message, rest);
  S->ops->set_error(S, message.chars);
}

int sf_require_count(SfRecord* S, int param, unsigned most) {
  double value = sf_dialog_value(S, param);
  /* NaN fails the comparisons; a value in range converts exactly. */
  if (element_count(S, param) > 0 && value >= 0.0 && value <= (double)most &&
      value == (double)(unsigned)value)
    return 1;
  refuse(S, param, " must be a whole number from 0 to ", most, "");
  return 0;
}

int sf_require_length(SfRecord* S, int param, size_t least) {
  if (element_count(S, param) >= least) return 1;
  refuse(S, param, " must hold at least ", (unsigned)least, least == 1 ? " value" : " values");
  return 0;
}

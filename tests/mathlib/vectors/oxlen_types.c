/* Vectors of the number formats and vector records: their sizes and field
 * offsets, which the simulation blocks and the loop structures rely on. */
#include <stddef.h>

#include "oxlen_types.h"
#include "oxvec.h"

/* Writes one text line per type with its size and the offsets of its later fields, so a change of
   padding or field width shows up as a changed line. The values come from sizeof and offsetof at
   the calls below, and two hex digits are printed, enough for values up to 255. */
static void layout(const char* name, size_t size, size_t second, size_t third) {
  oxvec_text(name);
  oxvec_text(" size=");
  oxvec_hex((uint32_t)size, 2);
  oxvec_text(" second=");
  oxvec_hex((uint32_t)second, 2);
  oxvec_text(" third=");
  oxvec_hex((uint32_t)third, 2);
  oxvec_line_end();
}

void oxvec_group_oxlen_types(void) {
  /* Zero stands for a field the type does not have. The first field's offset is not printed, as C
     fixes it at 0. */
  layout("F16", sizeof(F16), 0, 0);
  layout("F32", sizeof(F32), 0, 0);
  layout("FLT", sizeof(FLT), 0, 0);
  layout("OXLEN_Vector2_F16", sizeof(OXLEN_Vector2_F16), offsetof(OXLEN_Vector2_F16, second), 0);
  layout("OXLEN_Vector2_F32", sizeof(OXLEN_Vector2_F32), offsetof(OXLEN_Vector2_F32, second), 0);
  layout("OXLEN_Vector2_FLT", sizeof(OXLEN_Vector2_FLT), offsetof(OXLEN_Vector2_FLT, second), 0);
  layout("OXLEN_Vector3_F16", sizeof(OXLEN_Vector3_F16), offsetof(OXLEN_Vector3_F16, second),
         offsetof(OXLEN_Vector3_F16, third));
  layout("OXLEN_Vector3_F32", sizeof(OXLEN_Vector3_F32), offsetof(OXLEN_Vector3_F32, second),
         offsetof(OXLEN_Vector3_F32, third));
  layout("OXLEN_Vector3_FLT", sizeof(OXLEN_Vector3_FLT), offsetof(OXLEN_Vector3_FLT, second),
         offsetof(OXLEN_Vector3_FLT, third));
}

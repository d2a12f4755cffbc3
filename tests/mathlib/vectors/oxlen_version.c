/* Vectors of the version record: its 16 bytes and the identity of its address. */
#include "oxlen_version.h"
#include "oxvec.h"

void oxvec_group_oxlen_version(void) {
  const uint8_t* bytes = (const uint8_t*)OXLEN_GetVersion();
  unsigned i;
  oxvec_text("OXLEN_GetVersion");
  for (i = 0; i < sizeof(OXLEN_VERSION_T); ++i) {
    oxvec_text(" ");
    oxvec_hex(bytes[i], 2);
  }
  oxvec_text(OXLEN_GetVersion() == &OXLEN_version ? " same-record" : " other-record");
  oxvec_line_end();
}

/* Messages and names built without the C library (the Windows plug-ins
 * link none): a fixed buffer that cuts at its capacity. */
#ifndef SF_TEXT_H
#define SF_TEXT_H

#include <stddef.h>

typedef struct SfText {
  char chars[160];
  size_t length;
} SfText;

void sf_text_clear(SfText* text);
void sf_text_append(SfText* text, const char* more);
void sf_text_append_number(SfText* text, unsigned number);
int sf_text_equal(const char* a, const char* b);

#endif

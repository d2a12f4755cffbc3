/* Text helpers of the frame. */
#include "sf_text.h"

/* Builds and compares strings in place, keeping length at the terminator's index so that appends
   can follow one another after a first clear. */
void sf_text_clear(SfText* text) {
  text->length = 0;
  text->chars[0] = '\0';
}

void sf_text_append(SfText* text, const char* more) {
  while (*more != '\0' && text->length + 1 < sizeof text->chars) text->chars[text->length++] = *more++;
  text->chars[text->length] = '\0';
}

void sf_text_append_number(SfText* text, unsigned number) {
  char digits[12];
  size_t count = 0;
  /* Digits come out last first, 305 as 5, 0, 3, and are copied backwards; the do loop gives 0 its
     one digit. */
  do {
    digits[count++] = (char)('0' + number % 10u);
    number /= 10u;
  } while (number != 0u);
  while (count > 0 && text->length + 1 < sizeof text->chars) text->chars[text->length++] = digits[--count];
  text->chars[text->length] = '\0';
}

int sf_text_equal(const char* a, const char* b) {
  while (*a != '\0' && *a == *b) {
    ++a;
    ++b;
  }
  return *a == *b;
}

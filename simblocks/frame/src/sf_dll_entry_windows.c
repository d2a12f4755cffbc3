/* The Windows plug-ins link no C run-time, so that they import nothing but
 * the platform's libmx and libmex: this file gives them the DLL entry and
 * the memory routines the compiler may call for structure copies. It is
 * compiled with -ffreestanding so the loops stay loops. */
#include <stddef.h>

int __stdcall DllMainCRTStartup(void* instance, unsigned long reason, void* reserved) {
  (void)instance;
  (void)reason;
  (void)reserved;
  return 1;
}

void* memcpy(void* destination, const void* source, size_t count) {
  unsigned char* to = destination;
  const unsigned char* from = source;
  while (count-- > 0) *to++ = *from++;
  return destination;
}

void* memmove(void* destination, const void* source, size_t count) {
  unsigned char* to = destination;
  const unsigned char* from = source;
  if (to < from) {
    while (count-- > 0) *to++ = *from++;
  } else {
    while (count-- > 0) to[count] = from[count];
  }
  return destination;
}

void* memset(void* destination, int value, size_t count) {
  unsigned char* to = destination;
  while (count-- > 0) *to++ = (unsigned char)value;
  return destination;
}

int memcmp(const void* a, const void* b, size_t count) {
  const unsigned char* x = a;
  const unsigned char* y = b;
  for (; count > 0; --count, ++x, ++y)
    if (*x != *y) return *x < *y ? -1 : 1;
  return 0;
}

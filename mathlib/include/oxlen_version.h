/* The library's version record. */
#ifndef OXLEN_VERSION_H
#define OXLEN_VERSION_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* 16 bytes, read as bytes; byte arrays keep the layout the same on every core. */
typedef struct OXLEN_VERSION_T {
  uint8_t id[4];       /* the word 0x68777190, little-endian */
  uint8_t number[6];   /* 1, 1, 11, 1, 1, 1 */
  uint8_t reserved[6]; /* zero */
} OXLEN_VERSION_T;

extern const OXLEN_VERSION_T OXLEN_version;

/* Always the address of OXLEN_version. */
const OXLEN_VERSION_T *OXLEN_GetVersion(void);

#ifdef __cplusplus
}
#endif

#endif

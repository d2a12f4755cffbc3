/* The edge cases of the KORA primitives, one table per family: each case is
 * the call as text, the result the library gives and the result its rules
 * state. The edge-table program prints them; the host tests check them. */
#ifndef KORA_EDGE_CASES_H
#define KORA_EDGE_CASES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* How a result reads: a Q15 or Q31 bit pattern, a count, or float bits. */
typedef enum KoraEdgeKind { KORA_EDGE_Q15, KORA_EDGE_Q31, KORA_EDGE_COUNT, KORA_EDGE_FLT } KoraEdgeKind;

typedef struct KoraEdgeCase {
  const char *call;
  KoraEdgeKind kind;
  uint32_t got;
  uint32_t expected;
} KoraEdgeCase;

enum { KORA_EDGE_FAMILY_CAPACITY = 48 };

typedef struct KoraEdgeFamily {
  const char *name;
  unsigned count;
  KoraEdgeCase cases[KORA_EDGE_FAMILY_CAPACITY];
} KoraEdgeFamily;

/* The number of families; kora_edge_family(i, out) fills family i < that. */
unsigned kora_edge_family_count(void);
void kora_edge_family(unsigned index, KoraEdgeFamily *out);

/* A float result matches when the bits are equal or both are NaN. */
int kora_edge_matches(const KoraEdgeCase *c);

#ifdef __cplusplus
}
#endif

#endif

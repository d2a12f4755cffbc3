/* Prints every edge case of the KORA primitives with its result, family by
 * family; a result that differs from the one the rules state is marked and
 * makes the exit status 1. */
#include <stdio.h>
#include <string.h>

#include "kora_edge_cases.h"

static void print_value(KoraEdgeKind kind, uint32_t v, char *out, size_t size) {
  float f;
  switch (kind) {
    case KORA_EDGE_Q15:
      snprintf(out, size, "0x%04X (%d)", (unsigned)v, (int)(int16_t)(uint16_t)v);
      break;
    case KORA_EDGE_Q31:
      snprintf(out, size, "0x%08lX (%ld)", (unsigned long)v, (long)(int32_t)v);
      break;
    case KORA_EDGE_COUNT:
      snprintf(out, size, "%lu", (unsigned long)v);
      break;
    case KORA_EDGE_FLT:
      memcpy(&f, &v, sizeof f);
      snprintf(out, size, "%.9g [%08lX]", (double)f, (unsigned long)v);
      break;
  }
}

int main(void) {
  unsigned i, j, wrong = 0;
  KoraEdgeFamily family;
  for (i = 0; i < kora_edge_family_count(); ++i) {
    kora_edge_family(i, &family);
    printf("%s%s\n", i == 0 ? "" : "\n", family.name);
    for (j = 0; j < family.count; ++j) {
      const KoraEdgeCase *c = &family.cases[j];
      char got[64], expected[64];
      print_value(c->kind, c->got, got, sizeof got);
      if (kora_edge_matches(c)) {
        printf("  %-58s = %s\n", c->call, got);
      } else {
        print_value(c->kind, c->expected, expected, sizeof expected);
        printf("  %-58s = %s  DIFFERS, rule: %s\n", c->call, got, expected);
        ++wrong;
      }
    }
  }
  return wrong == 0 ? 0 : 1;
}

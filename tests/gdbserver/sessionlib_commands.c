/* A session library whose execute_command answers each result the server
   must tell apart; the real library gives only some of them on demand. */
#include <stdint.h>
#include <string.h>

#define EXPORT __attribute__((visibility("default")))

EXPORT int32_t execute_command(const char* command) {
  static const struct {
    const char* command;
    int32_t result;
  } answers[] = {{"go", 0}, {"fail", 1}, {"refresh", 2}, {"odd", 7}};
  for (size_t i = 0; i < sizeof answers / sizeof answers[0]; ++i)
    if (strcmp(command, answers[i].command) == 0) return answers[i].result;
  return -1;
}

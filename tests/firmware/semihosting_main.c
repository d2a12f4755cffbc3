// The semihosting image: ARM semihosting calls through its own BKPT 0xAB
// (operation in r0, parameter block in r1, result back in r0). It writes a
// greeting to the console, reads a line and writes it back (unless
// kvfw_read_line is cleared), writes a host file and reads it back, tries a
// name that steps out of the folder, and ends with SYS_EXIT. Every call's
// result stays in kvfw_results.
#include <stdint.h>

#define SYS_OPEN 0x01u
#define SYS_CLOSE 0x02u
#define SYS_WRITE 0x05u
#define SYS_READ 0x06u
#define SYS_EXIT 0x18u
#define ADP_STOPPED_APPLICATION_EXIT 0x20026u
#define OPEN_READ 0u
#define OPEN_WRITE 4u
#define CONSOLE_IN 0u
#define CONSOLE_OUT 1u

enum {
  kvfw_greeting_written,
  kvfw_line_unread,
  kvfw_line_written,
  kvfw_file_opened,
  kvfw_file_unwritten,
  kvfw_file_closed,
  kvfw_file_reopened,
  kvfw_file_unread,
  kvfw_file_closed_again,
  kvfw_outside_opened,
  kvfw_result_count
};

volatile int32_t kvfw_results[kvfw_result_count];
volatile uint32_t kvfw_read_line = 1;
volatile uint32_t kvfw_finished;
char kvfw_line[64];
char kvfw_file_back[32];

static const char kvfw_greeting[] = "Hello from the semihosting image\n";
static const char kvfw_file_name[] = "kvfw_semihosting.txt";
static const char kvfw_outside_name[] = "../kvfw_outside.txt";
static const char kvfw_file_text[] = "written through semihosting\n";

static int32_t kvfw_semihost(uint32_t operation, const void* block) {
  register uint32_t r0 __asm__("r0") = operation;
  register const void* r1 __asm__("r1") = block;
  __asm__ volatile("bkpt #0xAB" : "+r"(r0) : "r"(r1) : "memory");
  return (int32_t)r0;
}

static int32_t kvfw_transfer(uint32_t operation, int32_t handle, const void* buffer, uint32_t length) {
  const uint32_t block[3] = {(uint32_t)handle, (uint32_t)buffer, length};
  return kvfw_semihost(operation, block);
}

static int32_t kvfw_open(const char* name, uint32_t length, uint32_t mode) {
  const uint32_t block[3] = {(uint32_t)name, mode, length};
  return kvfw_semihost(SYS_OPEN, block);
}

static int32_t kvfw_close(int32_t handle) {
  const uint32_t block[1] = {(uint32_t)handle};
  return kvfw_semihost(SYS_CLOSE, block);
}

int main(void) {
  kvfw_results[kvfw_greeting_written] =
      kvfw_transfer(SYS_WRITE, CONSOLE_OUT, kvfw_greeting, sizeof kvfw_greeting - 1);
  if (kvfw_read_line) {
    const int32_t unread = kvfw_transfer(SYS_READ, CONSOLE_IN, kvfw_line, sizeof kvfw_line - 1);
    kvfw_results[kvfw_line_unread] = unread;
    kvfw_results[kvfw_line_written] =
        kvfw_transfer(SYS_WRITE, CONSOLE_OUT, kvfw_line, sizeof kvfw_line - 1 - (uint32_t)unread);
  }
  const int32_t file = kvfw_open(kvfw_file_name, sizeof kvfw_file_name - 1, OPEN_WRITE);
  kvfw_results[kvfw_file_opened] = file;
  kvfw_results[kvfw_file_unwritten] =
      kvfw_transfer(SYS_WRITE, file, kvfw_file_text, sizeof kvfw_file_text - 1);
  kvfw_results[kvfw_file_closed] = kvfw_close(file);
  const int32_t again = kvfw_open(kvfw_file_name, sizeof kvfw_file_name - 1, OPEN_READ);
  kvfw_results[kvfw_file_reopened] = again;
  kvfw_results[kvfw_file_unread] = kvfw_transfer(SYS_READ, again, kvfw_file_back, sizeof kvfw_file_back);
  kvfw_results[kvfw_file_closed_again] = kvfw_close(again);
  kvfw_results[kvfw_outside_opened] = kvfw_open(kvfw_outside_name, sizeof kvfw_outside_name - 1, OPEN_WRITE);
  kvfw_finished = 1;
  kvfw_semihost(SYS_EXIT, (const void*)ADP_STOPPED_APPLICATION_EXIT);
  for (;;) {
  }
}

// The application that RT runs: it asks the engine for service with a
// breakpoint (r2 = 0x0BB00000, r0 = its mailbox), makes one request of each
// kind plus an unknown and an oversized one, keeps the words the engine
// answered, and ends at a breakpoint with r2 = 0.
#include <stdint.h>

#define KVFW_SERVICE_MARKER 0x0BB00000u
#define KVFW_REQUESTS 9

volatile uint32_t kvfw_mailbox[16];
// Words 0-15 of each request as the engine left them.
volatile uint32_t kvfw_answers[KVFW_REQUESTS][16];
volatile uint32_t kvfw_requests_done;
char kvfw_query_value[64] = "42";

static const char kvfw_feature_name[] = "CALDATA";
static const uint8_t kvfw_feature_value[] = {0x12, 0x34, 0x56, 0x78, 0x9A};
static const char kvfw_log_text[] = "self test passed\n";
static const char kvfw_prompt[] = "Gain?";
static const char kvfw_dialog_texts[4][8] = {"Pass?", "Yes", "No", "Retry"};

static void kvfw_breakpoint_with(uint32_t request, volatile uint32_t* mailbox) {
  register uint32_t r0 __asm__("r0") = (uint32_t)mailbox;
  register uint32_t r2 __asm__("r2") = request;
  __asm__ volatile("bkpt #0x2B" : : "r"(r0), "r"(r2) : "memory");
}

static void kvfw_request(uint32_t code, const uint32_t* words, uint32_t count) {
  for (uint32_t i = 1; i < 16; ++i) kvfw_mailbox[i] = i <= count ? words[i - 1] : 0xA5A5A5A5u;
  kvfw_mailbox[0] = code;
  while (kvfw_mailbox[0] != 0) {
  }
  for (uint32_t i = 0; i < 16; ++i) kvfw_answers[kvfw_requests_done][i] = kvfw_mailbox[i];
  ++kvfw_requests_done;
}

int main(void) {
  kvfw_breakpoint_with(KVFW_SERVICE_MARKER, kvfw_mailbox);
  const uint32_t feature[] = {(uint32_t)kvfw_feature_value, sizeof kvfw_feature_value,
                              (uint32_t)kvfw_feature_name, sizeof kvfw_feature_name - 1};
  kvfw_request(0x0AA00001u, feature, 4);
  const uint32_t log_line[] = {(uint32_t)kvfw_log_text, sizeof kvfw_log_text - 2};
  kvfw_request(0x0AA00003u, log_line, 2);
  kvfw_request(0x0AA00005u, 0, 0);
  kvfw_request(0x0AA00006u, 0, 0);
  const uint32_t query[] = {(uint32_t)kvfw_prompt, (uint32_t)kvfw_query_value, 0, sizeof kvfw_prompt - 1, 2};
  kvfw_request(0x0AA00002u, query, 5);
  const uint32_t dialog[] = {(uint32_t)kvfw_dialog_texts[0],
                             (uint32_t)kvfw_dialog_texts[1],
                             (uint32_t)kvfw_dialog_texts[2],
                             (uint32_t)kvfw_dialog_texts[3],
                             5,
                             3,
                             2,
                             5};
  kvfw_request(0x0AA00004u, dialog, 8);
  kvfw_request(0x0AA00077u, 0, 0);
  const uint32_t too_long[] = {(uint32_t)kvfw_log_text, 256};
  kvfw_request(0x0AA00003u, too_long, 2);
  const uint32_t unlimited[] = {0, 0xFFFFFFF0u, (uint32_t)kvfw_feature_name, 4};
  kvfw_request(0x0AA00001u, unlimited, 4);
  kvfw_breakpoint_with(0, 0);
  for (;;) {
  }
}

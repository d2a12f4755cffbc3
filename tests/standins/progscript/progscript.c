/* A programming library for the session's tests of faults the real one
 * cannot be made to give. It has the thirteen prog_ entries; it answers
 * command lines from "progscript.txt" beside it and appends every call to
 * "progscript.log" there, so a test reads them after the session has
 * unloaded it. Each prog_init_interface reads the script again.
 *
 * Script lines: a command's first word and its answers ("VC 5,33"): the
 * answers go to the command's calls in turn, the last one repeats; a
 * command without a line answers 0. "RANGES 0-FF 200-2FF" gives the
 * verified ranges (hexadecimal, inclusive). */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#define EXPORT __attribute__((visibility("default")))
#define MAX_RULES 32
#define MAX_ANSWERS 8
#define MAX_RANGES 16
#define WORD_LENGTH 16

typedef struct {
  char word[WORD_LENGTH];
  int32_t answers[MAX_ANSWERS];
  unsigned count;
  unsigned next;
} rule;

typedef struct {
  uint32_t start;
  uint32_t end;
} range;

typedef struct {
  uint32_t count;
  const range* ranges;
} range_list;

static rule rules[MAX_RULES];
static unsigned rule_count;
static range ranges[MAX_RANGES];
static range_list verified = {0, ranges};
static uint32_t stored_bytes;
static uint32_t lowest = 0xFFFFFFFFu;
static uint32_t highest;
static char folder[4096];

static void find_folder(void) {
  Dl_info info;
  if (dladdr((void*)&find_folder, &info) == 0 || info.dli_fname == NULL) return;
  snprintf(folder, sizeof folder, "%s", info.dli_fname);
  char* slash = strrchr(folder, '/');
  if (slash != NULL)
    slash[1] = '\0';
  else
    folder[0] = '\0';
}

static FILE* open_beside(const char* name, const char* mode) {
  char path[4200];
  snprintf(path, sizeof path, "%s%s", folder, name);
  return fopen(path, mode);
}

static void record(const char* text) {
  FILE* log = open_beside("progscript.log", "a");
  if (log == NULL) return;
  fprintf(log, "%s\n", text);
  fclose(log);
}

static void read_ranges(const char* text) {
  unsigned start = 0;
  unsigned end = 0;
  int used = 0;
  verified.count = 0;
  while (verified.count < MAX_RANGES && sscanf(text, " %x-%x%n", &start, &end, &used) == 2) {
    ranges[verified.count].start = start;
    ranges[verified.count].end = end;
    ++verified.count;
    text += used;
  }
}

static void read_rule(const char* word, const char* text) {
  if (rule_count == MAX_RULES) return;
  rule* r = &rules[rule_count++];
  snprintf(r->word, sizeof r->word, "%s", word);
  int answer = 0;
  int used = 0;
  while (r->count < MAX_ANSWERS && sscanf(text, " %d%n", &answer, &used) == 1) {
    r->answers[r->count++] = answer;
    text += used;
    if (*text == ',') ++text;
  }
}

static void read_script(void) {
  /* The session may keep the library mapped between loads: every start begins afresh. */
  memset(rules, 0, sizeof rules);
  rule_count = 0;
  verified.count = 0;
  FILE* script = open_beside("progscript.txt", "r");
  if (script == NULL) return;
  char line[512];
  while (fgets(line, sizeof line, script) != NULL) {
    char word[WORD_LENGTH];
    int used = 0;
    if (sscanf(line, " %15s%n", word, &used) != 1) continue;
    if (strcmp(word, "RANGES") == 0)
      read_ranges(line + used);
    else
      read_rule(word, line + used);
  }
  fclose(script);
}

static int32_t answer_for(const char* command) {
  char word[WORD_LENGTH] = "";
  sscanf(command, " %15s", word);
  for (unsigned i = 0; i < rule_count; ++i) {
    rule* r = &rules[i];
    if (strcmp(r->word, word) != 0 || r->count == 0) continue;
    const int32_t answer = r->answers[r->next];
    if (r->next + 1 < r->count) ++r->next;
    return answer;
  }
  return 0;
}

EXPORT uint8_t prog_init_interface(void* callbacks, int32_t host_value) {
  (void)callbacks;
  (void)host_value;
  find_folder();
  read_script();
  record("prog_init_interface");
  return 1;
}

EXPORT void prog_close_interface(void) { record("prog_close_interface"); }
EXPORT void prog_load_connection_information_from_ini(void) {
  record("prog_load_connection_information_from_ini");
}
EXPORT void prog_save_connection_information_to_ini(void) {
  record("prog_save_connection_information_to_ini");
}
EXPORT void prog_show_main_window(void) { record("prog_show_main_window"); }
EXPORT void prog_hide_main_window(void) { record("prog_hide_main_window"); }
EXPORT void prog_add_low_level_menus(void) { record("prog_add_low_level_menus"); }
EXPORT void prog_clear_programming_error(void) { record("prog_clear_programming_error"); }

EXPORT void prog_clear_object_info(void) {
  stored_bytes = 0;
  lowest = 0xFFFFFFFFu;
  highest = 0;
  record("prog_clear_object_info");
}

EXPORT void prog_add_byte_to_data_storage(uint32_t address, uint8_t value) {
  (void)value;
  ++stored_bytes;
  if (address < lowest) lowest = address;
  if (address > highest) highest = address;
}

EXPORT void prog_done_adding_bytes_to_storage(void) {
  char text[96];
  snprintf(text, sizeof text, "prog_done_adding_bytes_to_storage %u %X-%X", stored_bytes, lowest, highest);
  record(text);
}

EXPORT int32_t prog_execute_command(const char* command) {
  char text[600];
  snprintf(text, sizeof text, "%s", command);
  record(text);
  return answer_for(command);
}

EXPORT uint8_t prog_special_features(uint32_t code, uint8_t set, void* value) {
  (void)set;
  if (code != 0x78434239u || value == NULL) return 0;
  *(const range_list**)value = &verified;
  return 1;
}

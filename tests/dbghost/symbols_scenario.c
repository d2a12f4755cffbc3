/* The symbol scenario of dbghost. Each expression goes through a register
 * command ("R12 <expression>"), whose argument the library evaluates with the
 * loaded debug symbols, so R12 then holds the address it denotes; the value
 * there is read through the memory exports from the emulated RAM. gdb reads
 * the same ELF file without a target: its addresses and its values of the
 * initialised data are the oracle. */
#define _XOPEN_SOURCE 700

#include "symbols_scenario.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "kvfw/firmware.h"
#include "probe_rig.h"

#define GDB_LINE 512
#define COMMAND_SIZE 4096
#define MAX_ANSWERS 32

struct expression_case {
  const char* ours;
  const char* gdb; /* the same object in gdb's syntax */
  unsigned size;   /* bytes of the value read at its address */
};

/* Members, elements, pointers followed and all of them mixed. */
static const struct expression_case cases[] = {
    {"kvfw_initialised", "kvfw_initialised", 4},
    {"kvfw_record_value.corner.y", "kvfw_record_value.corner.y", 2},
    {"kvfw_record_value.limits[1]", "kvfw_record_value.limits[1]", 4},
    {"kvfw_record_value.tag", "kvfw_record_value.tag", 1},
    {"kvfw_pairs[2][1]", "kvfw_pairs[2][1]", 2},
    {"kvfw_matrix[2][3]", "kvfw_matrix[2][3]", 4},
    {"kvfw_octets[2]", "kvfw_octets[2]", 1},
    {"kvfw_word_value.halves[1]", "kvfw_word_value.halves[1]", 2},
    {"&kvfw_record_value", "kvfw_record_value", 4},
    {"kvfw_chain->corner.x", "kvfw_chain->corner.x", 2},
    {"kvfw_chain->next->tag", "kvfw_chain->next->tag", 1},
    {"kvfw_chain->next->limits[1]", "kvfw_chain->next->limits[1]", 4},
    {"(*kvfw_chain).status", "(*kvfw_chain).status", 4},
    {"*kvfw_chain->next", "*kvfw_chain->next", 4},
    {"(*kvfw_chain->next).corner.y", "(*kvfw_chain->next).corner.y", 2},
};
#define CASE_COUNT (sizeof cases / sizeof cases[0])

static const dbghost_symbols_host* host;
static const char* gdb_program;

static const char* value_type(unsigned size) {
  return size == 1 ? "unsigned char" : size == 2 ? "unsigned short" : "unsigned int";
}

/* Runs gdb with `script` (its -ex options) on `elf` and keeps the text after
 * "$n = " of each printed value, in order; returns how many there were. */
static size_t gdb_answers(const char* elf, const char* script, char answers[][GDB_LINE]) {
  static char command[COMMAND_SIZE * 2];
  snprintf(command, sizeof command, "%s -batch -nx %s '%s' 2>/dev/null", gdb_program, script, elf);
  FILE* pipe = popen(command, "r");
  if (pipe == NULL) return 0;
  size_t count = 0;
  char line[GDB_LINE];
  while (fgets(line, sizeof line, pipe) != NULL) {
    line[strcspn(line, "\n")] = '\0';
    const char* equals = strstr(line, " = ");
    if (line[0] == '$' && equals != NULL && count < MAX_ANSWERS)
      snprintf(answers[count++], GDB_LINE, "%s", equals + 3);
    else if (strncmp(line, "Line ", 5) == 0 && count < MAX_ANSWERS)
      snprintf(answers[count++], GDB_LINE, "%s", line);
  }
  pclose(pipe);
  return count;
}

static void append(char* script, const char* format, const char* a, const char* b) {
  const size_t used = strlen(script);
  snprintf(script + used, COMMAND_SIZE - used, format, a, b);
}

static int read_value(uint32_t address, unsigned size, uint32_t* value) {
  uint8_t byte = 0;
  uint16_t word = 0;
  if (size == 1 && host->read_data_byte(address, &byte) == KV_MEM_OK)
    *value = byte;
  else if (size == 2 && host->read_data_word(address, &word) == KV_MEM_OK)
    *value = word;
  else if (size != 4 || host->read_data_long(address, value) != KV_MEM_OK)
    return 0;
  return 1;
}

#define SENTINEL 0xFEEDFACEu
/* Scratch at every stop of this scenario: the program's values stay as they are. */
#define EVALUATION_REGISTER 12u

/* The address the library's argument evaluation gives `expression`; R12 is
 * first set to a value none of them denotes, which a refused one keeps. */
static int evaluate(const char* expression, uint32_t* address) {
  char line[GDB_LINE];
  snprintf(line, sizeof line, "R12 %X", SENTINEL);
  host->execute_command(line);
  snprintf(line, sizeof line, "R12 %s", expression);
  host->execute_command(line);
  return host->get_register(EVALUATION_REGISTER, address) == 1 && *address != SENTINEL;
}

static void compare_expressions(const char* elf) {
  static char script[COMMAND_SIZE];
  static char answers[MAX_ANSWERS][GDB_LINE];
  script[0] = '\0';
  for (size_t i = 0; i < CASE_COUNT; ++i) {
    append(script, "-ex 'p/x (unsigned)&(%s)' ", cases[i].gdb, "");
    append(script, "-ex 'p/x *(%s*)&(%s)' ", value_type(cases[i].size), cases[i].gdb);
  }
  const size_t count = gdb_answers(elf, script, answers);
  host->check(count == 2 * CASE_COUNT, "gdb answers each expression (%zu answers)", count);
  if (count != 2 * CASE_COUNT) return;
  for (size_t i = 0; i < CASE_COUNT; ++i) {
    const uint32_t address = (uint32_t)strtoul(answers[2 * i], NULL, 16);
    const uint32_t expected = (uint32_t)strtoul(answers[2 * i + 1], NULL, 16);
    uint32_t ours = 0;
    uint32_t value = 0;
    const int evaluated = evaluate(cases[i].ours, &ours);
    const int read = evaluated && read_value(ours, cases[i].size, &value);
    host->check(evaluated && ours == address && read && value == expected,
                "%s is at %X holding %X (gdb: %X holding %X)", cases[i].ours, (unsigned)ours, (unsigned)value,
                (unsigned)address, (unsigned)expected);
  }
}

/* A name the counter moves: its address is nm's, its value the core's RAM. */
static void compare_the_counter(void) {
  uint32_t address = 0;
  uint32_t value = 0;
  uint8_t bytes[4] = {0, 0, 0, 0};
  const int evaluated = evaluate("kvfw_counter", &address);
  const int read = host->read_data_long(KVFW_M4_COUNTER, &value) == KV_MEM_OK;
  probe_rig_peek(KVFW_M4_COUNTER, bytes, 4);
  const uint32_t in_ram =
      (uint32_t)bytes[0] | (uint32_t)bytes[1] << 8 | (uint32_t)bytes[2] << 16 | (uint32_t)bytes[3] << 24;
  host->check(evaluated && address == KVFW_M4_COUNTER && read && value == in_ram,
              "kvfw_counter is at nm's %X and reads %u as the emulated RAM holds", (unsigned)address,
              (unsigned)value);
}

/* Arithmetic is no part of the expressions: the command refuses the value and keeps R12. */
static void refuse_arithmetic(void) {
  uint32_t before = 0;
  uint32_t after = 1;
  host->execute_command("R12 1234");
  host->get_register(EVALUATION_REGISTER, &before);
  host->execute_command("R12 kvfw_counter+4");
  host->get_register(EVALUATION_REGISTER, &after);
  host->check(before == 0x1234 && after == before, "R12 kvfw_counter+4 is refused and R12 keeps %X",
              (unsigned)after);
}

/* The register gdb's "info scope" gives `name` of `function` at `pc`; -1 when none. */
static int gdb_register_of(const char* elf, const char* function, const char* name, uint32_t pc) {
  static char command[COMMAND_SIZE];
  snprintf(command, sizeof command, "%s -batch -nx -ex 'info scope %s' '%s' 2>/dev/null", gdb_program,
           function, elf);
  FILE* pipe = popen(command, "r");
  if (pipe == NULL) return -1;
  char symbol[GDB_LINE];
  snprintf(symbol, sizeof symbol, "Symbol %s is ", name);
  int in_symbol = 0;
  int found = -1;
  char line[GDB_LINE];
  while (fgets(line, sizeof line, pipe) != NULL) {
    if (strncmp(line, "Symbol ", 7) == 0) in_symbol = strncmp(line, symbol, strlen(symbol)) == 0;
    const char* reg = strstr(line, "a variable in $r");
    if (!in_symbol || reg == NULL || found >= 0) continue;
    unsigned first = 0;
    unsigned end = 0;
    const char* range = strstr(line, "Range 0x");
    if (range == NULL || (sscanf(range, "Range 0x%x-0x%x", &first, &end) == 2 && first <= pc && pc < end))
      found = atoi(reg + strlen("a variable in $r"));
  }
  pclose(pipe);
  return found;
}

/* The parameters of kvfw_add at its first instruction: in the registers gdb
 * names, which hold the arguments main passed (kvfw_counter and 1). */
static void compare_the_parameters(const char* elf) {
  uint32_t counter = 0;
  host->read_data_long(KVFW_M4_COUNTER, &counter);
  const char* names[] = {"a", "b"};
  const uint32_t arguments[] = {counter, 1};
  for (int i = 0; i < 2; ++i) {
    const int expected = gdb_register_of(elf, "kvfw_add", names[i], KVFW_M4_ADD);
    uint32_t number = 0;
    uint32_t value = 0;
    const int evaluated = evaluate(names[i], &number);
    const int read = evaluated && host->get_register(number, &value) == 1;
    host->check(counter > 0 && expected >= 0 && evaluated && number == (uint32_t)expected && read &&
                    value == arguments[i],
                "parameter %s of kvfw_add is in R%u holding %u (gdb: R%d, the argument %u)", names[i],
                (unsigned)number, (unsigned)value, expected, (unsigned)arguments[i]);
  }
}

/* gdb's "Line N of ... starts at address A" for the line at `pc`. */
static int gdb_line_start(const char* elf, uint32_t pc, char* line_text, uint32_t* start) {
  static char answers[MAX_ANSWERS][GDB_LINE];
  char script[GDB_LINE];
  char address[16];
  snprintf(address, sizeof address, "0x%X", (unsigned)pc);
  snprintf(script, sizeof script, "-ex 'info line *%s'", address);
  if (gdb_answers(elf, script, answers) != 1) return 0;
  const char* at = strstr(answers[0], "starts at address 0x");
  const char* of = strstr(answers[0], " of ");
  if (at == NULL || of == NULL) return 0;
  snprintf(line_text, GDB_LINE, "%.*s", (int)(of - answers[0]), answers[0]);
  *start = (uint32_t)strtoul(at + strlen("starts at address "), NULL, 16);
  return 1;
}

/* Each HSTEP moves on and ends where gdb says a line of the line table starts. */
static void step_by_source_lines(const char* elf) {
  uint32_t pc = 0;
  host->get_register(15, &pc);
  for (int step = 1; step <= 3; ++step) {
    const uint32_t before = pc;
    char line[GDB_LINE] = "";
    uint32_t start = 0;
    host->execute_command("HSTEP");
    const int known = host->get_register(15, &pc) == 1 && gdb_line_start(elf, pc, line, &start);
    host->check(known && start == pc && pc != before, "HSTEP %d goes from %X to %X, where gdb starts %s",
                step, (unsigned)before, (unsigned)pc, line);
  }
}

static void run_to_a_function_by_name(void) {
  host->execute_command("BR kvfw_add");
  /* A few passes, so that the counter passed to kvfw_add is no longer 0. */
  for (int pass = 0; pass < 3; ++pass) host->execute_command("GO");
  uint32_t pc = 0;
  const int read = host->get_register(15, &pc) == 1;
  host->check(read && pc == KVFW_M4_ADD && probe_rig_core_halted(),
              "BR kvfw_add and GO stop at nm's kvfw_add %X (PC %X)", (unsigned)KVFW_M4_ADD, (unsigned)pc);
  host->execute_command("NOBR");
}

static void load_and_compare(const char* elf) {
  char line[GDB_LINE];
  host->clear_output();
  snprintf(line, sizeof line, "HLOAD %s", elf);
  host->execute_command(line);
  snprintf(line, sizeof line, "%s detected as file type 'ELF/DWARF'.", elf);
  host->check(strstr(host->output(), line) != NULL && strstr(host->output(), "Done.") != NULL,
              "HLOAD reads %s as ELF/DWARF", elf);
  run_to_a_function_by_name();
  compare_the_counter();
  compare_the_parameters(elf);
  compare_expressions(elf);
  refuse_arithmetic();
  step_by_source_lines(elf);
}

void run_symbol_scenario(const dbghost_symbols_host* the_host, const char* gdb) {
  host = the_host;
  gdb_program = gdb;
  load_and_compare(KVFW_M4_ELF);
  load_and_compare(KVFW_M4_DWARF3_ELF);
  load_and_compare(KVFW_M4_DWARF2_ELF);
}

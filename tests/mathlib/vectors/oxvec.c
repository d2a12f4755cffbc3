/* The runner's output: line formatting, sweep digests and the sequence. */
#include "oxvec.h"

#include "oxlen_bits.h"
#include "oxvec_registry.h"

/* Collects each output line in runner.line, then copies it to a block buffer that goes to
   oxvec_platform_write when full and at the end of the run. Outside a sweep a case is printed;
   inside one its values are folded into a digest, and also printed if the first program argument
   names that sweep. The groups called by oxvec_run share this single state, including the random
   generator, which oxvec_sweep_begin restarts. */
enum { OUT_CAPACITY = 512, CASE_CAPACITY = 160 };

static struct {
  char out[OUT_CAPACITY];
  unsigned out_used;
  char line[CASE_CAPACITY];
  unsigned line_used;
  int results_started;
  const char* dump_op;
  const char* sweep_op;
  uint32_t sweep_count;
  uint32_t sweep_cases;
  uint32_t digest;
  int sweep_dumps;
  int sweep_has_float;
  uint32_t random_state;
  /* Counts dropped characters over the whole run; it is not reset per line, because oxvec_run
     turns it into the exit status. */
  unsigned line_overflows;
} runner;

const int16_t oxvec_edges16[] = {
    0,      1,      -1,     2,       -2,        0x4000, -0x4000, 0x3FFF, -0x4001,
    0x6000, 0x7FFE, 0x7FFF, -0x7FFF, INT16_MIN, 0x00FF, -0x0100, 0x1234, -0x5678,
};
const unsigned oxvec_edges16_count = sizeof oxvec_edges16 / sizeof oxvec_edges16[0];

/* Order matters as well as content: the accumulate vectors use the first ten entries as states and
   the last ten as third operands. */
const int32_t oxvec_edges32[] = {
    0,           1,          -1,          2,           -2,          0x40000000, -0x40000000, 0x3FFFFFFF,
    -0x40000001, 0x7FFFFFFE, 0x7FFFFFFF,  -0x7FFFFFFF, INT32_MIN,   0x00008000, -0x00008000, 0x7FFF8000,
    0x7FFF7FFF,  0x00FF0000, -0x01000000, 0x12345678,  -0x76543210, 0x0000FFFF,
};
const unsigned oxvec_edges32_count = sizeof oxvec_edges32 / sizeof oxvec_edges32[0];

static void flush(void) {
  if (runner.out_used == 0) return;
  oxvec_platform_write(runner.out, runner.out_used);
  runner.out_used = 0;
}

static void emit(const char* s, unsigned n) {
  unsigned i;
  for (i = 0; i < n; ++i) {
    if (runner.out_used == OUT_CAPACITY) flush();
    runner.out[runner.out_used++] = s[i];
  }
}

static int same_text(const char* a, const char* b) {
  while (*a != '\0' && *a == *b) ++a, ++b;
  return *a == *b;
}

static void put_char(char c) {
  if (runner.line_used == CASE_CAPACITY) {
    ++runner.line_overflows;
    return;
  }
  runner.line[runner.line_used++] = c;
}

static void put_text(const char* s) {
  while (*s != '\0') put_char(*s++);
}

/* Prints the lowest digits of v, high digit first, and cuts off anything above them: 0x11A with
   two digits prints 1a. More than eight digits would shift by 32 or more, which C leaves
   undefined. */
static void put_hex(uint32_t v, unsigned digits) {
  static const char hex[] = "0123456789abcdef";
  while (digits-- > 0) put_char(hex[(v >> (4 * digits)) & 0xFu]);
}

static void put_decimal(uint32_t v) {
  char digits[10];
  unsigned n = 0;
  /* The loop body runs once even for 0, which prints as 0; ten digits hold the largest value,
     4294967295. */
  do {
    digits[n++] = (char)('0' + v % 10u);
    v /= 10u;
  } while (v != 0);
  while (n > 0) put_char(digits[--n]);
}

static void fold_byte(uint32_t byte) {
  runner.digest = (runner.digest ^ (byte & 0xFFu)) * 16777619u; /* FNV-1a */
}

/* Digests the value's bytes, low first, so that every core folds the same bytes. */
static void fold_value(uint32_t v, unsigned bytes) {
  unsigned i;
  for (i = 0; i < bytes; ++i) fold_byte(v >> (8 * i));
}

static int sweeping(void) { return runner.sweep_op != 0; }

static int printing(void) { return !sweeping() || runner.sweep_dumps; }

static void value(uint32_t v, unsigned digits) {
  /* Two hex digits make one byte, so 16-bit values fold two bytes and 32-bit values four. Folding
     happens before the printing test, so dumping a sweep leaves its digest unchanged. */
  if (sweeping()) fold_value(v, digits / 2);
  if (!printing()) return;
  put_char(' ');
  put_hex(v, digits);
}

static void start_results(void) {
  if (runner.results_started) return;
  runner.results_started = 1;
  if (printing()) put_text(" =");
}

static void emit_line(void) {
  put_char('\n');
  emit(runner.line, runner.line_used);
  runner.line_used = 0;
}

void oxvec_case(const char* op) {
  runner.line_used = 0;
  runner.results_started = 0;
  if (printing()) put_text(op);
}

void oxvec_in16(int32_t v) { value((uint32_t)v & 0xFFFFu, 4); }

void oxvec_in32(int32_t v) { value((uint32_t)v, 8); }

void oxvec_out16(int32_t v) {
  start_results();
  value((uint32_t)v & 0xFFFFu, 4);
}

void oxvec_out32(int32_t v) {
  start_results();
  value((uint32_t)v, 8);
}

float oxvec_float_of_bits(uint32_t bits) {
  union {
    uint32_t u;
    float f;
  } v;
  v.u = bits;
  return v.f;
}

uint32_t oxvec_bits_of_float(float f) {
  union {
    float f;
    uint32_t u;
  } v;
  v.f = f;
  return v.u;
}

void oxvec_out_flt(float v, unsigned ulps) {
  start_results();
  /* A value with a tolerance may differ in its last bits between cores, and a digest can't allow
     for that. It is left out and reported when the sweep ends. */
  if (sweeping()) {
    runner.sweep_has_float = 1;
    return;
  }
  put_text(" f:");
  put_hex(oxvec_bits_of_float(v), 8);
  put_char('/');
  put_decimal(ulps);
}

void oxvec_end(void) {
  if (sweeping()) ++runner.sweep_cases;
  if (printing()) emit_line();
}

void oxvec_text(const char* s) { put_text(s); }

void oxvec_hex(uint32_t v, unsigned digits) { put_hex(v, digits); }

void oxvec_line_end(void) { emit_line(); }

void oxvec_sweep_begin(const char* op, uint32_t count) {
  uint32_t seed = 2166136261u;
  const char* c;
  /* Seeding from the name gives a sweep the same sequence whatever ran before it, so adding or
     moving other sweeps leaves its digest alone. */
  for (c = op; *c != '\0'; ++c) seed = (seed ^ (uint8_t)*c) * 16777619u;
  runner.sweep_op = op;
  runner.sweep_count = count;
  runner.sweep_cases = 0;
  runner.sweep_has_float = 0;
  runner.digest = 2166136261u;
  /* Xorshift maps 0 to 0 and would stay there, so a zero seed is replaced. */
  runner.random_state = seed != 0 ? seed : 1u;
  runner.sweep_dumps = runner.dump_op != 0 && same_text(runner.dump_op, op);
}

void oxvec_sweep_end(void) {
  const char* op = runner.sweep_op;
  /* Later cases are printed again once this is cleared, so the name is saved first for the
     summary. */
  runner.sweep_op = 0;
  runner.line_used = 0;
  put_text("sweep ");
  put_text(op);
  put_text(" n=");
  put_decimal(runner.sweep_cases);
  put_text(" fnv=");
  put_hex(runner.digest, 8);
  if (runner.sweep_cases != runner.sweep_count) put_text(" error=case-count");
  if (runner.sweep_has_float) put_text(" error=float-in-sweep");
  emit_line();
}

uint32_t oxvec_rand32(void) {
  uint32_t x = runner.random_state; /* xorshift32 */
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  runner.random_state = x;
  return x;
}

int16_t oxvec_pick16(void) {
  uint32_t r = oxvec_rand32();
  if ((r & 7u) == 0) return oxvec_edges16[(r >> 3) % oxvec_edges16_count];
  return OXLEN_WrapS16(r >> 16);
}

int32_t oxvec_pick32(void) {
  uint32_t r = oxvec_rand32();
  if ((r & 7u) == 0) return oxvec_edges32[(r >> 3) % oxvec_edges32_count];
  /* A second draw is needed because r never has its low three bits all zero here; using r itself
     would leave out the multiples of 8. */
  return OXLEN_WrapS32(oxvec_rand32());
}

int oxvec_run(int argc, char** argv) {
  unsigned i;
  runner.dump_op = argc > 1 ? argv[1] : 0;
  put_text("oxvec 1 tags=");
  put_text(oxvec_build_tags);
  emit_line();
  for (i = 0; i < oxvec_group_count; ++i) {
    put_text("group ");
    put_text(oxvec_groups[i].name);
    if (oxvec_groups[i].needs[0] != '\0') {
      put_text(" needs=");
      put_text(oxvec_groups[i].needs);
    }
    emit_line();
    oxvec_groups[i].run();
  }
  put_text("end groups=");
  put_decimal(oxvec_group_count);
  if (runner.line_overflows != 0) put_text(" error=line-overflow");
  emit_line();
  flush();
  /* Errors inside a sweep appear in its summary line and do not affect this status. */
  return runner.line_overflows != 0;
}

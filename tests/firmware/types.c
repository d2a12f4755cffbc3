// Globals of every kind of type the debugger shows, so that the debug
// information of each image describes them and watches and evaluators find
// them in memory: enumerations (one with negative values), pointers, typedef
// chains, qualifiers, structures, unions with unnamed members, arrays of two
// dimensions and of arrays, a variable-length array, anonymous types and a
// chain of structures behind a pointer.
#include <stdint.h>

enum kvfw_colour { KVFW_RED, KVFW_GREEN = 5, KVFW_BLUE };
enum kvfw_signed_level { KVFW_LOW = -2, KVFW_NONE = -1, KVFW_HIGH = 300 };

typedef uint8_t kvfw_byte;
typedef kvfw_byte kvfw_octet;

struct kvfw_point {
  int16_t x;
  int16_t y;
};

struct kvfw_record {
  enum kvfw_colour colour;
  struct kvfw_point corner;
  const char* label;
  void* opaque;
  struct kvfw_record* next;
  volatile uint32_t status;
  const int32_t limits[2];
  double scale;
  kvfw_octet tag;
};

union kvfw_word {
  uint32_t whole;
  uint16_t halves[2];
  uint8_t bytes[4];
};

union kvfw_mixed {
  uint32_t raw;
  struct {
    uint16_t low;
    uint16_t high;
  };
};

typedef int (*kvfw_handler)(int, const char*);

enum kvfw_colour kvfw_colour_value = KVFW_BLUE;
enum kvfw_signed_level kvfw_level = KVFW_NONE;
kvfw_octet kvfw_octets[3] = {1, 2, 3};
struct kvfw_record kvfw_record_value = {KVFW_GREEN, {-3, 4}, "kvf", 0, 0, 7, {-1, 1}, 2.5, 9};
// A two-record chain behind a pointer, for expressions that follow pointers.
struct kvfw_record kvfw_chain_end = {KVFW_BLUE, {10, -20}, "end", 0, 0, 0, {5, 6}, 0.5, 42};
struct kvfw_record kvfw_chain_start = {KVFW_RED, {1, 2}, "start", 0, &kvfw_chain_end, 3, {7, 8}, 1.0, 17};
struct kvfw_record* kvfw_chain = &kvfw_chain_start;
union kvfw_word kvfw_word_value = {0x11223344u};
union kvfw_mixed kvfw_mixed_value = {0xAABBCCDDu};
int32_t kvfw_matrix[3][4];
kvfw_byte kvfw_rows[2][5];
typedef int16_t kvfw_pair[2];
kvfw_pair kvfw_pairs[3];
const volatile uint16_t kvfw_register_image = 0x1234;
kvfw_handler kvfw_handler_value;
long long kvfw_wide_signed = -5;
unsigned long long kvfw_wide_unsigned = 5;
float kvfw_single = 1.25f;
_Bool kvfw_flag = 1;
signed char kvfw_small = -7;
struct {
  uint8_t first;
  uint32_t second;
} kvfw_anonymous_value;
enum { KVFW_ANON_A = 1, KVFW_ANON_B = 2 } kvfw_anonymous_enum;

// Sums a run of n rows of four through a variable-length array parameter.
__attribute__((noinline)) int32_t kvfw_sum_rows(uint32_t n, int32_t rows[n][4]) {
  int32_t total = 0;
  int32_t scratch[n];
  for (uint32_t i = 0; i < n; ++i) {
    scratch[i] = rows[i][0] + rows[i][3];
    total += scratch[i];
  }
  return total;
}

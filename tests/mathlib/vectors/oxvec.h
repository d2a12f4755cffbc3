/* The test-vector runner: one program, built for the host and every target
 * core, that prints each family's results in the golden-vector format
 * (README.md of mathlib). Each family has one group, a function
 * oxvec_group_<file stem>(void) in vectors/<family>.c.
 *
 * A case is written as
 *   oxvec_case("KORA_Mul_F32"); oxvec_in32(a); oxvec_in32(b); oxvec_out32(r); oxvec_end();
 * and becomes the line "KORA_Mul_F32 80000000 80000000 = 80000000". Between
 * oxvec_sweep_begin and oxvec_sweep_end the cases are not printed but folded
 * into one digest line (all of them are printed when the runner is started
 * with the sweep's name as its argument). The runner uses no libc, so the
 * same code runs on bare metal. */
#ifndef OXVEC_H
#define OXVEC_H

#include <stdint.h>

/* Starts a case of the operation op (a string literal that outlives the case). */
void oxvec_case(const char* op);
/* Operands and results, as 16-bit or 32-bit two's-complement bit patterns. */
void oxvec_in16(int32_t v);
void oxvec_in32(int32_t v);
void oxvec_out16(int32_t v);
void oxvec_out32(int32_t v);
/* A float result that builds may round differently: compared within ulps
 * units in the last place. Not allowed inside a sweep. */
void oxvec_out_flt(float v, unsigned ulps);
/* The float with the given IEEE single bits, and the bits of a float. */
float oxvec_float_of_bits(uint32_t bits);
uint32_t oxvec_bits_of_float(float f);
/* Ends the case: prints its line, or folds it into the running sweep. */
void oxvec_end(void);

/* A sweep of count cases of op with a pseudo-random sequence seeded from op's
 * name, so that adding a sweep leaves the others' sequences unchanged. */
void oxvec_sweep_begin(const char* op, uint32_t count);
void oxvec_sweep_end(void);
/* Next value of the sweep's sequence: uniform, or 1 in 8 an edge value. */
uint32_t oxvec_rand32(void);
int16_t oxvec_pick16(void);
int32_t oxvec_pick32(void);

/* Edge corpora: zero, +-1 LSB, powers of two and their neighbours, extremes. */
extern const int16_t oxvec_edges16[];
extern const unsigned oxvec_edges16_count;
extern const int32_t oxvec_edges32[];
extern const unsigned oxvec_edges32_count;

/* A free-form line (for records that are not operations), ended by the runner. */
void oxvec_text(const char* s);
void oxvec_hex(uint32_t v, unsigned digits);
void oxvec_line_end(void);

/* Runs every group of the registry; returns the exit status. */
int oxvec_run(int argc, char** argv);

/* Provided by the platform file: writes n bytes of output. */
void oxvec_platform_write(const char* buf, unsigned n);

#endif

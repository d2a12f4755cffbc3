/* What the table blocks add to the library's tables: their checks and the
 * confinement of every read to the table.
 *
 * The library reads, for each input, the entry at the input's interval
 * index and the next one (in two dimensions also those of the next row),
 * counted from `table`, and checks nothing; a block's table is a dialog
 * value of any length. So the wrapper confines each interval index to the
 * intervals the table holds before the call: an input below them is taken
 * at the start of the first interval, one above them at the end of the
 * last, by pointing `table` at that interval and moving the input into
 * interval 0. An input inside gives the library's own result. The index is
 * found with the library's own steps, so the two cannot disagree. */
#ifndef TELVO_LUT_BLOCK_H
#define TELVO_LUT_BLOCK_H

#include <stddef.h>
#include <stdint.h>

#include "../../../mathlib/src/telvo_lut_steps.h"
#include "sf_block.h"

/* The largest shifts: the fraction bits of an F16 or F32 input, and for
 * FLT one that keeps a row of 2^shift + 1 entries an int32. */
enum { TELVO_LUT_SHIFT_F16 = 15, TELVO_LUT_SHIFT_F32 = 31, TELVO_LUT_SHIFT_FLT = 30 };

/* The interval indices along one axis whose two entries the table holds,
 * counted from the entry for input 0. */
typedef struct TelvoLutAxis {
  int32_t lo;
  int32_t hi;
} TelvoLutAxis;

/* Where a table's reads may go: `entry` is the element of the entry for
 * input 0 (always inside the table), `row_length` the elements per row
 * (two-dimensional tables). `usable` is 0 when the table holds no interval:
 * the wrapper then gives the element at `entry` (0 for no table). */
typedef struct TelvoLutSpan {
  int usable;
  uint32_t entry;
  uint32_t row_length;
  TelvoLutAxis rows;
  TelvoLutAxis columns;
} TelvoLutSpan;

static inline uint32_t telvo_lut_shift(int32_t shift, uint32_t largest) {
  if (shift < 0) return 0;
  return (uint32_t)shift > largest ? largest : (uint32_t)shift;
}

/* A table of more than 2^31 - 1 elements is read as if it ended there. */
static inline uint32_t telvo_lut_count(uint32_t count) { return count > INT32_MAX ? INT32_MAX : count; }

/* The axis of n positions with the entry for input 0 at position at (< n). */
static inline TelvoLutAxis telvo_lut_axis(uint32_t n, uint32_t at) {
  TelvoLutAxis axis;
  axis.lo = -(int32_t)at;
  axis.hi = (int32_t)n - 2 - (int32_t)at;
  return axis;
}

static inline uint32_t telvo_lut_entry(int32_t entry, uint32_t count) {
  if (entry < 0 || count == 0) return 0;
  return (uint32_t)entry >= count ? count - 1 : (uint32_t)entry;
}

static inline TelvoLutSpan telvo_lut_span_1d(uint32_t count, int32_t entry) {
  TelvoLutSpan span = {0, 0, 0, {0, 0}, {0, 0}};
  count = telvo_lut_count(count);
  span.entry = telvo_lut_entry(entry, count);
  span.usable = count >= 2;
  if (span.usable) span.columns = telvo_lut_axis(count, span.entry);
  return span;
}

/* Rows of 2^shift2 + 1 elements from the table's first element: the reads
 * stay within whole rows, a column within its row. */
static inline TelvoLutSpan telvo_lut_span_2d(uint32_t count, int32_t entry, uint32_t shift2) {
  TelvoLutSpan span = {0, 0, 0, {0, 0}, {0, 0}};
  uint32_t rows;
  count = telvo_lut_count(count);
  span.entry = telvo_lut_entry(entry, count);
  span.row_length = (1u << shift2) + 1u;
  rows = count / span.row_length;
  span.usable = rows >= 2;
  if (!span.usable) return span;
  span.rows = telvo_lut_axis(rows, span.entry / span.row_length);
  span.columns = telvo_lut_axis(span.row_length, span.entry % span.row_length);
  return span;
}

/* Where an input's interval lies against an axis, and the interval that
 * `table` then points at: the first or the last of the axis, or none (0)
 * for an input inside. */
typedef enum { TELVO_LUT_INSIDE, TELVO_LUT_BELOW, TELVO_LUT_ABOVE } TelvoLutPlace;

static inline TelvoLutPlace telvo_lut_place(int32_t index, TelvoLutAxis axis) {
  if (index < axis.lo) return TELVO_LUT_BELOW;
  return index > axis.hi ? TELVO_LUT_ABOVE : TELVO_LUT_INSIDE;
}

static inline int32_t telvo_lut_offset(TelvoLutPlace place, TelvoLutAxis axis) {
  if (place == TELVO_LUT_INSIDE) return 0;
  return place == TELVO_LUT_BELOW ? axis.lo : axis.hi;
}

/* Each confine step moves an input outside the axis into interval 0, to its
 * start (below) or its end (above), and answers the interval `table` must
 * point at. */
static inline int32_t telvo_lut_confine_f16(F16* x, uint32_t shift, TelvoLutAxis axis) {
  TelvoLutPlace place = telvo_lut_place(telvo_lut_index_f16(*x, shift), axis);
  if (place != TELVO_LUT_INSIDE) *x = place == TELVO_LUT_BELOW ? 0 : (F16)((1 << (15u - shift)) - 1);
  return telvo_lut_offset(place, axis);
}

static inline int32_t telvo_lut_confine_f32(F32* x, uint32_t shift, TelvoLutAxis axis) {
  TelvoLutPlace place = telvo_lut_place(telvo_lut_index_f32(*x, shift), axis);
  if (place != TELVO_LUT_INSIDE) *x = place == TELVO_LUT_BELOW ? 0 : (F32)((1u << (31u - shift)) - 1u);
  return telvo_lut_offset(place, axis);
}

/* The largest float below 2^-shift: the end of interval 0. */
static inline float telvo_lut_interval_end_flt(uint32_t shift) {
  union {
    uint32_t bits;
    float value;
  } end;
  end.bits = ((127u - shift) << 23) - 1u;
  return end.value;
}

/* x is a number; beyond the int32 range the index does not exist, and such
 * an input lies outside on its side. */
static inline int32_t telvo_lut_confine_flt(FLT* x, uint32_t shift, TelvoLutAxis axis) {
  float scaled = telvo_lut_pow2_flt(shift) * *x;
  TelvoLutPlace place = scaled < 0.0f ? TELVO_LUT_BELOW : TELVO_LUT_ABOVE;
  if (scaled > -2147483648.0f && scaled < 2147483648.0f)
    place = telvo_lut_place(telvo_lut_index_flt(scaled, *x), axis);
  if (place != TELVO_LUT_INSIDE) *x = place == TELVO_LUT_BELOW ? 0.0f : telvo_lut_interval_end_flt(shift);
  return telvo_lut_offset(place, axis);
}

/* The checks of a table block: the shifts, a table that is not empty and
 * an entry index inside it (no further than the index's own type reaches). */
static inline int telvo_lut_check_shift(SfRecord* block, int param, uint32_t largest) {
  return sf_require_count(block, param, largest);
}

static inline void telvo_lut_check_table(SfRecord* block, int table_param, int entry_param,
                                         uint32_t largest_entry) {
  uint32_t count = sf_param_count(block, table_param);
  if (!sf_require_length(block, table_param, 1)) return;
  sf_require_count(block, entry_param, count - 1 < largest_entry ? count - 1 : largest_entry);
}

#endif

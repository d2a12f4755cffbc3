// The arithmetic blocks' table: 73 blocks over 27 operations.
#include "kora_block_table.h"

#include <cstring>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "kora.h"
#include "reference_helpers.h"

namespace sftest {
namespace {

// Builds the table that pairs each block's name, widths and port types with a callable that
// computes its expected result. Each row hands a C function pointer to block or by_width, and
// kora_form wraps it and deduces operand and result types from its signature. When a form is
// applied, the port bytes are decoded, passed to the C function, and its result is encoded again.
// The table is built on the first call of kora_blocks and copies the width lists below, so that
// call must come after this file's own statics are initialised.
const std::vector<int> kBoth{64, 32}, kOnly64{64}, kOnly32{32};

// Maps a C type to its port type id at compile time. The match is on the exact type, so typedefs
// count as the type they name, and an int8_t would fall through all four tests.
template <typename T>
constexpr int type_id_of() {
  if constexpr (std::is_same_v<T, int16_t>) return I16;
  if constexpr (std::is_same_v<T, uint16_t>) return U16;
  if constexpr (std::is_same_v<T, int32_t>) return I32;
  if constexpr (std::is_same_v<T, float>) return SGL;
  // An unlisted type still compiles. Its invalid id then differs from the id written in the row,
  // which the port test reports.
  return SF_TYPE_INVALID;
}

// Decodes one operand. T must be trivially copyable, because the value is filled by copying raw
// bytes.
template <typename T>
T value_of(const PortBytes& bytes) {
  T value;
  // Checked before the copy, which would otherwise read past a short vector or silently drop
  // bytes: four bytes offered to an int16_t operand throw here.
  if (bytes.size() != sizeof value) throw std::length_error("an operand of another size than its form's");
  // Copying instead of casting the pointer avoids alignment and aliasing trouble and keeps every
  // bit, including the sign of -0.0f.
  std::memcpy(&value, bytes.data(), sizeof value);
  return value;
}

// The inverse of value_of, in the host's own byte order: int16_t 1 becomes 01 00 on a
// little-endian machine. Results can therefore be compared with port buffers byte by byte.
template <typename T>
PortBytes bytes_of(T value) {
  PortBytes bytes(sizeof value);
  std::memcpy(bytes.data(), &value, sizeof value);
  return bytes;
}

template <typename R, typename... A, std::size_t... I>
PortBytes call(R (*form)(A...), const std::vector<PortBytes>& operands, std::index_sequence<I...>) {
  // Too few operands make at() throw; surplus ones are ignored.
  return bytes_of(form(value_of<A>(operands.at(I))...));
}

// Deduces R and A from the pointer, so the type lists describe the real signature and not what the
// row claims. That independence is what lets a test compare them with the row's inputs and output.
template <typename R, typename... A>
KoraForm kora_form(R (*form)(A...)) {
  // The pointer is captured by value because the callable outlives this call. The three
  // initialisers follow KoraForm's member order.
  return {[form](const std::vector<PortBytes>& operands) {
            return call(form, operands, std::index_sequence_for<A...>{});
          },
          {type_id_of<A>()...},
          type_id_of<R>()};
}

// For a block that computes the same form in each width. Both form members are filled even when
// widths names just one, so KoraBlock::form does not reveal an unbuilt width; callers go by
// widths.
template <typename F>
KoraBlock block(std::string name, std::vector<int> widths, std::vector<int> inputs, int output, F* form) {
  return {std::move(name), std::move(widths), std::move(inputs), output, kora_form(form), kora_form(form)};
}

// A block whose builds compute different forms.
template <typename F>
KoraBlock by_width(std::string name, std::vector<int> inputs, int output, F* form_w64, F* form_w32) {
  // Sharing F forces both functions to have one signature, so a single port list fits both. In the
  // KORA_Div_SF_F32 row, 0x40000000 / 0x20000000 is expected to give INT32_MIN in width 64 and
  // INT32_MAX in width 32.
  return {std::move(name), kBoth, std::move(inputs), output, kora_form(form_w64), kora_form(form_w32)};
}

}  // namespace

// Names must be unique: the tests key a map by name and expect 73 entries, so a repeated name
// would fail the count. Adding or removing a row also means changing that count and the build
// list.
const std::vector<KoraBlock>& kora_blocks() {
  // Built once, and the returned reference stays valid until static destruction. Port types here
  // are written by hand in port order, with operands in the order of the C parameters.
  static const std::vector<KoraBlock> kBlocks = {
      block("KORA_Abs_SF_F16", kBoth, {I16}, I16, KORA_Abs_F16),
      block("KORA_Abs_SF_F32", kOnly32, {I32}, I32, KORA_Abs_F32),
      block("KORA_Abs_SF_FLT", kOnly64, {SGL}, SGL, KORA_Abs_FLT),
      block("KORA_AbsSat_SF_F16", kBoth, {I16}, I16, KORA_AbsSat_F16),
      block("KORA_AbsSat_SF_F32", kBoth, {I32}, I32, KORA_AbsSat_F32),
      block("KORA_Neg_SF_F16", kBoth, {I16}, I16, KORA_Neg_F16),
      block("KORA_Neg_SF_F32", kBoth, {I32}, I32, KORA_Neg_F32),
      block("KORA_Neg_SF_FLT", kBoth, {SGL}, SGL, KORA_Neg_FLT),
      block("KORA_NegSat_SF_F16", kBoth, {I16}, I16, KORA_NegSat_F16),
      block("KORA_NegSat_SF_F32", kBoth, {I32}, I32, KORA_NegSat_F32),
      block("KORA_Add_SF_F16", kBoth, {I16, I16}, I16, KORA_Add_F16),
      block("KORA_Add_SF_F32", kBoth, {I32, I32}, I32, KORA_Add_F32),
      block("KORA_Add_SF_FLT", kOnly64, {SGL, SGL}, SGL, KORA_Add_FLT),
      block("KORA_AddSat_SF_F16", kBoth, {I16, I16}, I16, KORA_AddSat_F16),
      block("KORA_AddSat_SF_F32", kOnly64, {I32, I32}, I32, KORA_AddSat_F32),
      block("KORA_Sub_SF_F16", kOnly32, {I16, I16}, I16, KORA_Sub_F16),
      block("KORA_Sub_SF_FLT", kBoth, {SGL, SGL}, SGL, KORA_Sub_FLT),
      block("KORA_SubSat_SF_F16", kBoth, {I16, I16}, I16, KORA_SubSat_F16),
      block("KORA_SubSat_SF_F32", kBoth, {I32, I32}, I32, KORA_SubSat_F32),
      block("KORA_Mul_SF_F16", kBoth, {I16, I16}, I16, KORA_Mul_F16),
      block("KORA_Mul_SF_F32", kBoth, {I32, I32}, I32, KORA_Mul_F32),
      block("KORA_Mul_SF_F32F16F16", kOnly64, {I16, I16}, I32, KORA_Mul_F32F16F16),
      block("KORA_Mul_SF_FLT", kOnly64, {SGL, SGL}, SGL, KORA_Mul_FLT),
      block("KORA_MulSat_SF_F16", kBoth, {I16, I16}, I16, KORA_MulSat_F16),
      block("KORA_MulSat_SF_F32F16F16", kBoth, {I16, I16}, I32, KORA_MulSat_F32F16F16),
      block("KORA_Mac_SF_F16", kOnly32, {I16, I16, I16}, I16, KORA_Mac_F16),
      block("KORA_Mac_SF_F32", kBoth, {I32, I32, I32}, I32, KORA_Mac_F32),
      block("KORA_Mac_SF_F32F16F16", kOnly64, {I32, I16, I16}, I32, KORA_Mac_F32F16F16),
      block("KORA_Mac_SF_FLT", kOnly32, {SGL, SGL, SGL}, SGL, KORA_Mac_FLT),
      block("KORA_MacSat_SF_F16", kOnly64, {I16, I16, I16}, I16, KORA_MacSat_F16),
      block("KORA_MacSat_SF_F32", kBoth, {I32, I32, I32}, I32, KORA_MacSat_F32),
      block("KORA_MacSat_SF_F32F16F16", kBoth, {I32, I16, I16}, I32, KORA_MacSat_F32F16F16),
      block("KORA_Msu_SF_F16", kBoth, {I16, I16, I16}, I16, KORA_Msu_F16),
      block("KORA_Msu_SF_F32", kBoth, {I32, I32, I32}, I32, KORA_Msu_F32),
      block("KORA_Msu_SF_F32F16F16", kOnly64, {I32, I16, I16}, I32, KORA_Msu_F32F16F16),
      block("KORA_Msu_SF_FLT", kBoth, {SGL, SGL, SGL}, SGL, KORA_Msu_FLT),
      block("KORA_Mnac_SF_F16", kBoth, {I16, I16, I16}, I16, KORA_Mnac_F16),
      block("KORA_Mnac_SF_F32", kBoth, {I32, I32, I32}, I32, KORA_Mnac_F32),
      block("KORA_Mnac_SF_F32F16F16", kOnly32, {I32, I16, I16}, I32, KORA_Mnac_F32F16F16),
      block("KORA_Mnac_SF_FLT", kOnly32, {SGL, SGL, SGL}, SGL, KORA_Mnac_FLT),
      block("KORA_VMac_SF_F16", kOnly64, {I16, I16, I16, I16}, I16, KORA_VMac_F16),
      block("KORA_VMac_SF_F32", kBoth, {I32, I32, I32, I32}, I32, KORA_VMac_F32),
      block("KORA_VMac_SF_F32F16F16", kBoth, {I16, I16, I16, I16}, I32, KORA_VMac_F32F16F16),
      block("KORA_VMac_SF_FLT", kBoth, {SGL, SGL, SGL, SGL}, SGL, KORA_VMac_FLT),
      block("KORA_ShL_SF_F16", kOnly64, {I16, U16}, I16, KORA_ShL_F16),
      block("KORA_ShL_SF_F32", kBoth, {I32, U16}, I32, KORA_ShL_F32),
      block("KORA_ShLSat_SF_F32", kBoth, {I32, U16}, I32, KORA_ShLSat_F32),
      block("KORA_ShR_SF_F16", kOnly64, {I16, U16}, I16, KORA_ShR_F16),
      block("KORA_ShR_SF_F32", kOnly32, {I32, U16}, I32, KORA_ShR_F32),
      block("KORA_ShBi_SF_F16", kBoth, {I16, I16}, I16, KORA_ShBi_F16),
      block("KORA_ShBi_SF_F32", kBoth, {I32, I16}, I32, KORA_ShBi_F32),
      block("KORA_ShBiSat_SF_F16", kBoth, {I16, I16}, I16, KORA_ShBiSat_F16),
      block("KORA_ShBiSat_SF_F32", kOnly32, {I32, I16}, I32, KORA_ShBiSat_F32),
      block("KORA_Round_SF_F16", kBoth, {I16, U16}, I16, KORA_Round_F16),
      block("KORA_Round_SF_F32", kBoth, {I32, U16}, I32, KORA_Round_F32),
      block("KORA_RndSat_SF_F16F32", kOnly64, {I32}, I16, KORA_RndSat_F16F32),
      block("KORA_Div_SF_F16", kOnly64, {I16, I16}, I16, KORA_Div_F16),
      by_width("KORA_Div_SF_F32", {I32, I32}, I32, KORA_Div_F32, KORA_DivSat_F32),
      block("KORA_Div_SF_FLT", kBoth, {SGL, SGL}, SGL, KORA_Div_FLT),
      block("KORA_DivSat_SF_F16", kBoth, {I16, I16}, I16, KORA_DivSat_F16),
      block("KORA_DivSat_SF_F32", kBoth, {I32, I32}, I32, KORA_DivSat_F32),
      block("KORA_Norm_SF_F16", kBoth, {I16}, U16, KORA_Norm_F16),
      block("KORA_Norm_SF_F32", kBoth, {I32}, U16, KORA_Norm_F32),
      block("KORA_Convert_SF_F32F16", kBoth, {I16, I16}, I32, KORA_Convert_F32F16),
      block("KORA_Convert_SF_FLTF16", kBoth, {I16, I16}, SGL, KORA_Convert_FLTF16),
      block("KORA_Convert_SF_FLTF32", kOnly32, {I32, I32}, SGL, KORA_Convert_FLTF32),
      block("KORA_Convert_SF_F16FLT", kOnly64, {SGL, SGL}, I16, KORA_Convert_F16FLT),
      block("KORA_Convert_SF_F32FLT", kBoth, {SGL, SGL}, I32, KORA_Convert_F32FLT),
      block("KORA_ConvertPU_SF_F32F16", kOnly64, {I16}, I32, KORA_ConvertPU_F32F16),
      block("KORA_ConvertPU_SF_FLTF16", kBoth, {I16}, SGL, KORA_ConvertPU_FLTF16),
      block("KORA_ConvertPU_SF_FLTF32", kBoth, {I32}, SGL, KORA_ConvertPU_FLTF32),
      block("KORA_ConvertPU_SF_F16FLT", kBoth, {SGL}, I16, KORA_ConvertPU_F16FLT),
      block("KORA_ConvertPU_SF_F32FLT", kBoth, {SGL}, I32, KORA_ConvertPU_F32FLT),
  };
  return kBlocks;
}

}  // namespace sftest

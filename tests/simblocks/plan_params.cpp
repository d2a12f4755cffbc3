// Dialog values of the blocks with parameters, by block.
#include "plan_params.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <sstream>

namespace sftest {
namespace {

using Values = std::vector<double>;

// Q15 and Q31 gains as their integers; each F32 row is its F16 row scaled by 2^16.
const std::map<std::string, Values>& table() {
  // One row for each block, in the order of its dialog. The reference builders in the block tests
  // read these rows by position, so a value inserted or moved here changes what they load. Not
  // everything scales between F16 and F32: shifts stay the same, as do the ramp steps of the speed
  // loops, which are 32-bit in both formats, and full scale is 32767 in one and 2147483647 in the
  // other. A float row may write a shift as a factor: 4 for the moving average is 0.0625, or 2^-4.
  static const std::map<std::string, Values> kValues = {
      {"TELVO_ControllerPIp_SF_F16", {16384, 1, 2048, 0}},
      {"TELVO_ControllerPIp_SF_F32", {1073741824, 1, 134217728, 0}},
      {"TELVO_ControllerPIp_SF_FLT", {0.8, 0.05}},
      {"TELVO_ControllerPIpAW_SF_F16", {16384, 1, 2048, 0}},
      {"TELVO_ControllerPIpAW_SF_F32", {1073741824, 1, 134217728, 0}},
      {"TELVO_ControllerPIpAW_SF_FLT", {0.8, 0.05}},
      {"TELVO_ControllerPIDpAW_SF_F16", {16384, 0, 2048, 0, 8192, 0, 16384}},
      {"TELVO_ControllerPIDpAW_SF_F32", {1073741824, 0, 134217728, 0, 536870912, 0, 1073741824}},
      {"TELVO_ControllerPIDpAW_SF_FLT", {0.5, 0.06, 0.25, 0.5}},
      {"TELVO_ControllerPIr_SF_F16", {24576, -20480, 1}},
      {"TELVO_ControllerPIr_SF_F32", {1610612736, -1342177280, 1}},
      {"TELVO_ControllerPIr_SF_FLT", {1.5, -1.25}},
      {"TELVO_ControllerPIrAW_SF_F16", {24576, -20480, 1}},
      {"TELVO_ControllerPIrAW_SF_F32", {1610612736, -1342177280, 1}},
      {"TELVO_ControllerPIrAW_SF_FLT", {1.5, -1.25}},
      {"PELTRA_CurrentLoop_SF_F16", {24576, -20480, 1, 16384, -12288, 1}},
      {"PELTRA_CurrentLoop_SF_F32", {1610612736, -1342177280, 1, 1073741824, -805306368, 1}},
      {"PELTRA_CurrentLoop_SF_FLT", {1.5, -1.25, 1.0, -0.75}},
      {"PELTRA_SpeedLoop_SF_F16", {2, 16384, 2, 2048, 0, 4194304, 8388608}},
      {"PELTRA_SpeedLoop_SF_F32", {2, 1073741824, 2, 134217728, 0, 4194304, 8388608}},
      {"PELTRA_SpeedLoop_SF_FLT", {0.25, 0.8, 0.05, 0.002, 0.004}},
      {"PELTRA_FW_SF_F16", {2, 16384, 0, 2048, 0}},
      {"PELTRA_FW_SF_F32", {2, 1073741824, 0, 134217728, 0}},
      {"PELTRA_FW_SF_FLT", {0.25, 0.5, 0.06, 1.0}},
      {"PELTRA_FWSpeedLoop_SF_F16", {2, 3, 16384, 2, 2048, 0, 16384, 0, 2048, 0, 4194304, 8388608}},
      {"PELTRA_FWSpeedLoop_SF_F32",
       {2, 3, 1073741824, 2, 134217728, 0, 1073741824, 0, 134217728, 0, 4194304, 8388608}},
      {"PELTRA_FWSpeedLoop_SF_FLT", {0.25, 0.125, 0.8, 0.05, 0.5, 0.06, 0.002, 0.004, 1.0}},
      {"PELTRA_BemfObsrvDQ_SF_F16",
       {30000, 3000, 3000, -3000, 6, 16384, 12288, -12000, -9000, 32767, 30000, -32768, -30000, 0}},
      {"PELTRA_BemfObsrvDQ_SF_F32",
       {1966080000, 196608000, 196608000, -196608000, 6, 1073741824, 805306368, -786432000, -589824000,
        2147483647, 1966080000, -2147483648.0, -1966080000, 0}},
      {"PELTRA_BemfObsrvDQ_SF_FLT", {0.9, 0.1, 0.1, -0.1, 0.5, 0.375, -0.37, -0.27, 1.0, 0.9, -1.0, -0.9}},
      {"PELTRA_TrackObsrv_SF_F16", {16384, -15000, 0, 8192, 0}},
      {"PELTRA_TrackObsrv_SF_F32", {1073741824, -983040000, 0, 536870912, 0}},
      {"PELTRA_TrackObsrv_SF_FLT", {0.5, -0.45, 0.25}},
      {"VOSKA_ElimDcBusRip_SF_F16", {26214}},
      {"VOSKA_ElimDcBusRip_SF_F32", {1717986918}},
      {"VOSKA_ElimDcBusRip_SF_FLT", {0.8}},
      {"VOSKA_DecouplingPMSM_SF_F16", {16384, 1, 8192, -1}},
      {"VOSKA_DecouplingPMSM_SF_F32", {1073741824, 1, 536870912, -1}},
      {"VOSKA_DecouplingPMSM_SF_FLT", {0.5, 0.25}},
      // FIR: the order, then its coefficients (one vector parameter).
      {"RUNDA_FilterFIR_SF_F16", {7, 2048, 4096, 6144, 8192, 8192, 6144, 4096, 2048}},
      {"RUNDA_FilterFIR_SF_F32",
       {7, 134217728, 268435456, 402653184, 536870912, 536870912, 402653184, 268435456, 134217728}},
      {"RUNDA_FilterFIR_SF_FLT", {7, 0.0625, 0.125, 0.1875, 0.25, 0.25, 0.1875, 0.125, 0.0625}},
      // IIR: the real coefficients over 8 in Q15 and Q31.
      {"RUNDA_FilterIIR1_SF_F16", {410, 410, -3277}},
      {"RUNDA_FilterIIR1_SF_F32", {26869760, 26869760, -214761472}},
      {"RUNDA_FilterIIR1_SF_FLT", {0.1, 0.1, -0.8}},
      {"RUNDA_FilterIIR2_SF_F16", {1024, 2048, 1024, -4096, 2048}},
      {"RUNDA_FilterIIR2_SF_F32", {67108864, 134217728, 67108864, -268435456, 134217728}},
      {"RUNDA_FilterIIR2_SF_FLT", {0.25, 0.5, 0.25, -1.0, 0.5}},
      {"RUNDA_FilterMA_SF_F16", {4}},
      {"RUNDA_FilterMA_SF_F32", {4}},
      {"RUNDA_FilterMA_SF_FLT", {0.0625}},
      {"SIRNO_FFT_SF_FLT", {32}},
      {"SIRNO_FFTr2c_SF_FLT", {64}},
      {"SIRNO_SGEMV_SF_FLT", {4, 4}},
      {"SIRNO_DotProdReal_SF_FLT", {64}},
      {"SIRNO_WindowReal_SF_FLT", {64}},
      {"SIRNO_WindowComplex_SF_FLT", {32}},
      {"TELVO_AtanYXShifted_SF_F16", {16384, 24576, 0, 1, 4096}},
      {"TELVO_AtanYXShifted_SF_F32", {1073741824, 1610612736, 0, 1, 268435456}},
      {"TELVO_AtanYXShifted_SF_FLT", {0.5, 0.75, 0.25}},
      {"TELVO_Limit_SF_F16", {1000, -1000}},
      {"TELVO_Limit_SF_F32", {65536000, -65536000}},
      {"TELVO_Limit_SF_FLT", {0.5, -0.25}},
      {"TELVO_LowerLimit_SF_F16", {-1000}},
      {"TELVO_LowerLimit_SF_F32", {-65536000}},
      {"TELVO_LowerLimit_SF_FLT", {-0.25}},
      {"TELVO_UpperLimit_SF_F16", {1000}},
      {"TELVO_UpperLimit_SF_F32", {65536000}},
      {"TELVO_UpperLimit_SF_FLT", {0.5}},
      {"TELVO_Hyst_SF_F16", {8192, -8192, 16384, -16384}},
      {"TELVO_Hyst_SF_F32", {536870912, -536870912, 1073741824, -1073741824}},
      {"TELVO_Hyst_SF_FLT", {0.25, -0.25, 0.5, -0.5}},
      {"TELVO_Ramp_SF_F16", {300, 500}},
      {"TELVO_Ramp_SF_F32", {19660800, 32768000}},
      {"TELVO_Ramp_SF_FLT", {0.01, 0.02}},
      {"TELVO_IntegratorTR_SF_F16", {16384, 1}},
      {"TELVO_IntegratorTR_SF_F32", {1073741824, 1}},
      {"TELVO_IntegratorTR_SF_FLT", {0.5}},
      {"TELVO_VectorLimit_SF_F16", {16384}},
      {"TELVO_VectorLimit_SF_F32", {1073741824}},
      {"TELVO_VectorLimit_SF_FLT", {0.5}},
      {"TELVO_VMin_SF_F16", {200}},
      {"TELVO_VMin_SF_F32", {200}},
      {"TELVO_VMin_SF_FLT", {200}},
      {"TELVO_VLog10_SF_FLT", {3000}},
  };
  return kValues;
}

// Blocks whose vector parameter is not the last (the tables): their dialog
// values as matrices. The tables cover every input of the fixed-point
// formats.
const std::map<std::string, std::vector<sfhost::Matrix>>& vector_table() {
  using sfhost::row;
  using sfhost::scalar;
  // These have a scalar after the vector, so a flat list with a count of leading scalars could not
  // say where the vector ends: the nine points of the first row stand between 2 and 4. The names
  // here have no row in table(), so model_params returns nothing for them, and both functions that
  // convert values look here first.
  static const std::map<std::string, std::vector<sfhost::Matrix>> kValues = {
      {"TELVO_Lut1D_SF_F16",
       {scalar(2), row({-30000, -20000, -9000, -1000, 0, 4000, 12000, 25000, 32767}), scalar(4)}},
      {"TELVO_Lut1D_SF_F32",
       {scalar(1), row({-2147483648.0, -1000000000, 0, 1500000000, 2147483647}), scalar(2)}},
      {"TELVO_Lut1D_SF_FLT", {scalar(2), row({-1.0, -0.7, -0.4, -0.1, 0.0, 0.2, 0.45, 0.8, 1.0}), scalar(4)}},
      {"TELVO_Lut2D_SF_F16",
       {scalar(1), scalar(2),
        row({-32768, -30000, -25000, -20000, -15000, -16000, -12000, -8000, -4000, 0,     -2000, 0,    2000,
             4000,   6000,   0,      4000,   8000,   12000,  16000,  5000,  10000, 15000, 20000, 32767}),
        scalar(10)}},
      {"TELVO_Lut2D_SF_FLT",
       {scalar(1), scalar(1),
        row({-1.0, -0.9, -0.8, -0.5, -0.4, -0.3, 0.0, 0.1, 0.2, 0.5, 0.6, 0.7, 0.9, 0.95, 1.0}), scalar(6)}},
  };
  return kValues;
}

// Blocks whose last dialog parameter is a vector: the number of scalars
// before it; every value after them belongs to the vector.
std::size_t scalars_before_vector(const std::string& name) {
  // The FIR rows give the order first and then order + 1 coefficients, so 7 is followed by eight
  // values.
  static const std::map<std::string, std::size_t> kBlocks = {
      {"RUNDA_FilterFIR_SF_F16", 1},
      {"RUNDA_FilterFIR_SF_F32", 1},
      {"RUNDA_FilterFIR_SF_FLT", 1},
  };
  auto found = kBlocks.find(name);
  // SIZE_MAX stands for "no vector": it is never below a size, so the callers' comparisons fail
  // for these blocks without a special case.
  return found != kBlocks.end() ? found->second : SIZE_MAX;
}

}  // namespace

// Returns the flat row of a block. An unknown name is not an error: it gives an empty list, as do
// the table blocks, whose values are held as matrices. The reference stays valid for the whole run
// because both the rows and the empty list are static.
const std::vector<double>& model_params(const std::string& name) {
  static const Values kNone;
  auto found = table().find(name);
  return found != table().end() ? found->second : kNone;
}

// Gives the dialog values in the form the host takes, one matrix for each parameter. For the F16
// FIR, the nine numbers of the row become two matrices: the scalar 7 and a row of eight
// coefficients.
std::vector<sfhost::Matrix> model_param_values(const std::string& name) {
  auto vectors = vector_table().find(name);
  if (vectors != vector_table().end()) return vectors->second;
  std::vector<sfhost::Matrix> values;
  const std::vector<double>& all = model_params(name);
  // Brings SIZE_MAX down to the size of the row, so for a block with scalars only the test below
  // is false and the list stays as it is.
  std::size_t scalars = std::min(scalars_before_vector(name), all.size());
  for (double value : model_params(name)) values.push_back(sfhost::scalar(value));
  if (scalars < all.size()) {
    // Every value was first added as a scalar; this drops the ones that belong to the vector,
    // which then go back in as a single row.
    values.resize(scalars);
    values.push_back(sfhost::row({all.begin() + static_cast<std::ptrdiff_t>(scalars), all.end()}));
  }
  return values;
}

// Gives the same values as text, one word for each parameter, so it must split scalars and vector
// as model_param_values does. A change to the layout of a row has to suit both functions.
// expected_count is used only for a block without values; it is not checked against the length of
// a row.
std::vector<std::string> plan_params(const std::string& name, int expected_count) {
  std::vector<std::string> words;
  std::size_t scalars = scalars_before_vector(name);
  auto vectors = vector_table().find(name);
  if (vectors != vector_table().end()) {
    for (const sfhost::Matrix& value : vectors->second) {
      std::ostringstream word;
      // 17 digits are enough for a double to read back as the same value. The default of 6 would
      // turn 1073741824 into 1.07374e+09 and lose the lower digits.
      word.precision(17);
      for (std::size_t k = 0; k < value.values.size(); ++k) word << (k > 0 ? "," : "") << value.values[k];
      words.push_back(word.str());
    }
    return words;
  }
  for (double value : model_params(name)) {
    std::ostringstream word;
    word.precision(17);
    word << value;
    words.push_back(word.str());
  }
  // The plan gives a vector as one word, its values joined by commas.
  if (scalars < words.size()) {
    // Joins the later words onto the first one of the vector, then cuts them off. For the FIR,
    // scalars is 1, so "2048" at index 1 grows to "2048,4096,6144" and so on, and two words
    // remain.
    for (std::size_t k = scalars + 1; k < words.size(); ++k) words[scalars] += "," + words[k];
    words.resize(scalars + 1);
  }
  // A block without values gets a "0" for each expected parameter. A count of zero or less gives
  // an empty list; the test keeps a negative count from turning into a huge unsigned size.
  if (words.empty()) words.assign(expected_count > 0 ? expected_count : 0, "0");
  return words;
}

}  // namespace sftest

// Dialog values of the blocks with parameters, by block.
#include "plan_params.h"

#include <map>
#include <sstream>

namespace sftest {
namespace {

using Values = std::vector<double>;

// Q15 and Q31 gains as their integers; each F32 row is its F16 row scaled by 2^16.
const std::map<std::string, Values>& table() {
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
  };
  return kValues;
}

}  // namespace

const std::vector<double>& model_params(const std::string& name) {
  static const Values kNone;
  auto found = table().find(name);
  return found != table().end() ? found->second : kNone;
}

std::vector<sfhost::Matrix> model_param_values(const std::string& name) {
  std::vector<sfhost::Matrix> values;
  for (double value : model_params(name)) values.push_back(sfhost::scalar(value));
  return values;
}

std::vector<std::string> plan_params(const std::string& name, int expected_count) {
  std::vector<std::string> words;
  for (double value : model_params(name)) {
    std::ostringstream word;
    word.precision(17);
    word << value;
    words.push_back(word.str());
  }
  if (words.empty()) words.assign(expected_count > 0 ? expected_count : 0, "0");
  return words;
}

}  // namespace sftest

// A small simulation host: it plays the simulator for one block plug-in.
// It holds the block record and the host operations, keeps everything the
// block declares, runs the passes the simulator runs (the sizes-only pass,
// the full pass with the parameter count and attribute checks, sample
// times and work widths, the conversion of the dialog values into the
// run-time parameters' types) and steps the block with port buffers of
// the declared types and widths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "sf_record.h"

namespace sfhost {

using MexEntry = void (*)(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

// A dialog value: a double matrix, column by column.
struct Matrix {
  int rows = 1;
  int columns = 1;
  std::vector<double> values{0.0};
  bool complex = false;
};
Matrix scalar(double value);
Matrix row(std::vector<double> values);
Matrix column(std::vector<double> values);
Matrix matrix(int rows, int columns, double fill);
Matrix empty();

// The host operations a test can make refuse (answer 0) or leave out.
enum class Op {
  dwork_count,
  input_port_count,
  output_port_count,
  reserved_identifier,
  runtime_param_count,
  attribute_check,
  type_lookup,
};

struct PortDecl {
  int type_id = SF_TYPE_INVALID;
  int width = 0;
  int complexity = -1;
  bool direct_feedthrough = false;
  bool required_contiguous = false;
  bool overwritable = false;
  bool accepts_expression = false;
  bool is_expression = false;
  int optimisation = 0;
};

struct ReservedIdentifier {
  std::string name;
  bool is_calibration = false;
  bool is_data_type = false;
  std::string block_path;
};

struct RuntimeParam {
  int dialog_index = -1;
  std::string name;
  int type_id = SF_TYPE_INVALID;
  std::vector<unsigned char> data;  // the converted dialog value
};

// What the block declared; -1 where it declared nothing.
struct Declarations {
  uint32_t methods = 0;
  int expected_params = -1;
  std::set<int> not_tunable;
  int pwork = -1;
  int dwork = -1;
  std::vector<PortDecl> inputs;
  std::vector<PortDecl> outputs;
  bool inputs_declared = false;
  bool outputs_declared = false;
  std::vector<ReservedIdentifier> reserved;
  int normal_mode_model_reference = -1;
  int sample_time_count = -1;
  std::optional<double> period;
  std::optional<double> offset;
  bool default_inheritance = false;
  std::optional<uint32_t> options;
  std::optional<std::string> version;
  int runtime_param_count = -1;
  std::vector<RuntimeParam> runtime;
};

struct Outcome {
  bool ok = true;
  std::string error;
};

class BlockHost {
 public:
  // file_name: the plug-in's base name, which the block compares with its own.
  BlockHost(MexEntry entry, std::string file_name, std::string block_path = "model/block");
  ~BlockHost();
  BlockHost(const BlockHost&) = delete;
  BlockHost& operator=(const BlockHost&) = delete;

  void set_params(const std::vector<Matrix>& params);
  void set_mode(SfSimMode mode, SfCodegenTarget target = SF_TARGET_NONE);
  void refuse(Op op) { refused_.insert(op); }
  void leave_out(Op op);

  // One call of the entry point (an SfCall, or any number the host sends);
  // the message of mexErrMsgTxt when it gave one.
  std::optional<std::string> call(int call);

  // The sizes-only pass: initialize sizes, with empty values accepted.
  Outcome sizes_pass();
  // The full pass in the mode set (normal by default): sizes, the parameter
  // count, sample times, work widths and the run-time parameter values;
  // then the port buffers exist.
  Outcome compile();
  // One step: the outputs call on the current input buffers. Output buffers
  // are filled with 0xA5 first, so an output the block leaves alone shows.
  Outcome step();

  // Port and parameter data, counted from 0, in the declared type's bytes.
  std::vector<unsigned char>& input(int port) { return inputs_.at(port); }
  const std::vector<unsigned char>& output(int port) const { return outputs_.at(port); }
  template <typename T>
  void set_input(int port, T value, int element = 0);
  template <typename T>
  T input_value(int port, int element = 0) const {
    return value_at<T>(inputs_.at(port), element);
  }
  template <typename T>
  T output_value(int port, int element = 0) const {
    return value_at<T>(outputs_.at(port), element);
  }

  const Declarations& declarations() const { return decl_; }
  // The error status as the block or the host left it.
  const std::optional<std::string>& error_status() const { return error_; }
  // Every host operation the block called, in order ("set_num_input_ports 3").
  const std::vector<std::string>& trace() const { return trace_; }
  const std::string& file_name() const { return file_name_; }
  SfSimMode mode() const { return mode_; }
  int dialog_param_count() const { return static_cast<int>(params_.size()); }
  const Matrix& dialog_param(int index) const { return param_values_.at(index); }

 private:
  friend struct HostOps;

  void reset_declarations();
  Outcome outcome_of(const std::optional<std::string>& template_error) const;
  Outcome check_param_count() const;
  Outcome check_declarations() const;
  Outcome convert_runtime_params();
  void allocate_ports();
  void note(std::string text) { trace_.push_back(std::move(text)); }
  template <typename T>
  static T value_at(const std::vector<unsigned char>& buffer, int element) {
    std::size_t at = static_cast<std::size_t>(element) * sizeof(T);
    if (at + sizeof(T) > buffer.size()) throw std::out_of_range("port element");
    T value;
    std::memcpy(&value, buffer.data() + at, sizeof(T));
    return value;
  }

  MexEntry entry_;
  std::string file_name_;
  std::string block_path_;
  SfHostOps ops_{};
  SfRecord record_{};
  SfSimMode mode_ = SF_MODE_NORMAL;
  SfSimMode pass_mode_ = SF_MODE_NORMAL;
  SfCodegenTarget target_ = SF_TARGET_NONE;
  std::set<Op> refused_;
  std::vector<mxArray*> params_;
  std::vector<Matrix> param_values_;
  Declarations decl_;
  std::optional<std::string> error_;
  std::vector<std::string> trace_;
  std::vector<std::vector<unsigned char>> inputs_;
  std::vector<std::vector<unsigned char>> outputs_;
  bool compiled_ = false;
};

template <typename T>
void BlockHost::set_input(int port, T value, int element) {
  auto& buffer = inputs_.at(port);
  std::size_t at = static_cast<std::size_t>(element) * sizeof(T);
  if (at + sizeof(T) > buffer.size()) throw std::out_of_range("input element");
  std::memcpy(buffer.data() + at, &value, sizeof(T));
}

}  // namespace sfhost

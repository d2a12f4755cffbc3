// The host side of the block record: every operation a block calls, and
// the passes that drive it.
#include "block_host.h"

#include <cstddef>
#include <cstring>
#include <utility>

#include "dialog_values.h"
#include "mex_standin.h"
#include "mx_standin.h"

namespace sfhost {

// The record crosses the plug-in boundary: its layout is fixed for both
// pointer widths.
static_assert(offsetof(SfRecord, version) == 0);
static_assert(offsetof(SfRecord, size) == 4);
static_assert(offsetof(SfRecord, ops) == 8);
static_assert(offsetof(SfRecord, host) == 8 + sizeof(void*));
static_assert(offsetof(SfRecord, file_name) == 8 + 2 * sizeof(void*));
static_assert(offsetof(SfRecord, block_path) == 8 + 3 * sizeof(void*));
// The fixed fields take 8 bytes and the four pointers follow without padding, giving 24 bytes with
// 4-byte pointers and 40 with 8-byte ones.
static_assert(sizeof(SfRecord) == 8 + 4 * sizeof(void*));
static_assert(offsetof(SfParamAttributes, dim_count) == sizeof(void*));
static_assert(offsetof(SfParamAttributes, dims) == sizeof(void*) + 4);
static_assert(offsetof(SfParamAttributes, complexity) == sizeof(void*) + 16);
static_assert(sizeof(SfParamAttributes) == sizeof(void*) + 20);
static_assert(offsetof(SfReservedIdentifier, block_path) == sizeof(void*) + 8);
static_assert(sizeof(SfReservedIdentifier) == 2 * sizeof(void*) + 8);
// The last operation sits in slot 28 of 29. Inserting or removing an entry before it breaks this
// check, a reminder that plug-ins find operations by position.
static_assert(offsetof(SfHostOps, runtime_param_data) == 28 * sizeof(void*));
static_assert(sizeof(SfHostOps) == 29 * sizeof(void*));

Matrix scalar(double value) { return Matrix{1, 1, {value}, false}; }

// The length is read before the vector is moved from. An empty list gives a 1 by 0 matrix, unlike
// empty(), which is 0 by 0.
Matrix row(std::vector<double> values) {
  int n = static_cast<int>(values.size());
  return Matrix{1, n, std::move(values), false};
}

Matrix column(std::vector<double> values) {
  int n = static_cast<int>(values.size());
  return Matrix{n, 1, std::move(values), false};
}

// The cast comes before the multiplication, so the element count is computed in size_t and not in
// int.
Matrix matrix(int rows, int columns, double fill) {
  return Matrix{rows, columns, std::vector<double>(static_cast<std::size_t>(rows) * columns, fill), false};
}

Matrix empty() { return Matrix{0, 0, {}, false}; }

namespace {

// The constructor stores the host's own address in the record. This turns the plain function
// pointers below back into calls on one particular BlockHost.
BlockHost& host_of(SfRecord* block) { return *static_cast<BlockHost*>(block->host); }

std::string dims_text(int rows, int columns) {
  return std::to_string(rows) + " by " + std::to_string(columns);
}

}  // namespace

// The operations of SfHostOps, each recorded in the trace.
struct HostOps {
  // Reports the mode of the running pass, not the configured one, so that sizes_pass() can show
  // the block a different mode for one call. Plain queries like this one leave no trace line.
  static int sim_mode(SfRecord* block) { return host_of(block).pass_mode_; }
  static int codegen_target(SfRecord* block) { return host_of(block).target_; }

  static int dialog_param_count(SfRecord* block) { return host_of(block).dialog_param_count(); }
  static void set_expected_param_count(SfRecord* block, int count) {
    BlockHost& h = host_of(block);
    h.note("set_expected_param_count " + std::to_string(count));
    // Stored without a comparison. The host checks it against the number given once the callback
    // has returned, in check_param_count().
    h.decl_.expected_params = count;
  }
  // An index out of range gives null. The array stays the host's property and is destroyed by the
  // next set_params(), so a block must not keep the pointer.
  static const mxArray* dialog_param(SfRecord* block, int index) {
    BlockHost& h = host_of(block);
    if (index < 0 || index >= h.dialog_param_count()) return nullptr;
    return h.params_[index];
  }
  static void set_param_not_tunable(SfRecord* block, int index) {
    BlockHost& h = host_of(block);
    h.note("set_param_not_tunable " + std::to_string(index));
    h.decl_.not_tunable.insert(index);
  }
  // Returns 1 if the value has the expected two dimensions and complexity. Otherwise it stores the
  // error text itself and returns 0, so the block has just to stop.
  static int check_param_attributes(SfRecord* block, int index, const SfParamAttributes* expected) {
    BlockHost& h = host_of(block);
    std::string name = expected->name != nullptr ? expected->name : "";
    h.note("check_param_attributes " + name);
    // Compares the host's own copy of the value, not the mxArray that the block sees. set_params()
    // keeps the two in step.
    const Matrix& value = h.dialog_param(index);
    bool dims_ok =
        expected->dim_count == 2 && value.rows == expected->dims[0] && value.columns == expected->dims[1];
    bool complexity_ok = value.complex == (expected->complexity == SF_COMPLEX);
    if (dims_ok && complexity_ok) return 1;
    auto kind = [](bool complex) { return complex ? "complex" : "real"; };
    // For a 1 by 2 row given as P1 this reads "expected a real 1 by 1 value, got a real 1 by 2
    // value", after the parameter's name.
    h.error_ = "Invalid value of dialog parameter " + name + ": expected a " +
               kind(expected->complexity == SF_COMPLEX) + " " +
               dims_text(expected->dims[0], expected->dims[1]) + " value, got a " + kind(value.complex) +
               " " + dims_text(value.rows, value.columns) + " value";
    return 0;
  }

  static void set_error(SfRecord* block, const char* message) {
    BlockHost& h = host_of(block);
    h.note(std::string("set_error ") + message);
    // The text is copied, so the block's buffer needn't outlive the call. A later error replaces
    // an earlier one.
    h.error_ = message;
  }
  static const char* error_status(SfRecord* block) {
    BlockHost& h = host_of(block);
    // Null means no error. The pointer refers to the host's stored text and lasts until that text
    // is replaced or reset.
    return h.error_ ? h.error_->c_str() : nullptr;
  }

  // Not traced, so tests read it from the declarations. compile() uses these bits to decide
  // whether to make the work-widths call.
  static void declare_methods(SfRecord* block, uint32_t methods) { host_of(block).decl_.methods = methods; }
  static void set_num_pwork(SfRecord* block, int count) {
    BlockHost& h = host_of(block);
    h.note("set_num_pwork " + std::to_string(count));
    h.decl_.pwork = count;
  }
  static int set_num_dwork(SfRecord* block, int count) {
    BlockHost& h = host_of(block);
    // The note comes before the refusal, so that a refused call still shows up in the trace as the
    // last thing the block tried.
    h.note("set_num_dwork " + std::to_string(count));
    if (h.refused_.count(Op::dwork_count)) return 0;
    h.decl_.dwork = count;
    return 1;
  }
  // Shared by both directions. A refused or negative count leaves the declarations as they were;
  // an accepted one replaces the ports with default entries, so properties have to be set after
  // the count.
  static int set_num_ports(SfRecord* block, int count, bool inputs) {
    BlockHost& h = host_of(block);
    h.note(std::string(inputs ? "set_num_input_ports " : "set_num_output_ports ") + std::to_string(count));
    if (h.refused_.count(inputs ? Op::input_port_count : Op::output_port_count) || count < 0) return 0;
    (inputs ? h.decl_.inputs : h.decl_.outputs).assign(count, PortDecl{});
    (inputs ? h.decl_.inputs_declared : h.decl_.outputs_declared) = true;
    return 1;
  }
  static int set_num_input_ports(SfRecord* block, int count) { return set_num_ports(block, count, true); }
  static int set_num_output_ports(SfRecord* block, int count) { return set_num_ports(block, count, false); }
  static void set_port_property(SfRecord* block, int direction, int port, int property, int value) {
    BlockHost& h = host_of(block);
    h.note("set_port_property " + std::to_string(direction) + " " + std::to_string(port) + " " +
           std::to_string(property) + " " + std::to_string(value));
    auto& ports = direction == SF_INPUT ? h.decl_.inputs : h.decl_.outputs;
    // Properties have no return value, so a port outside the declared count is traced and
    // otherwise ignored.
    if (port < 0 || port >= static_cast<int>(ports.size())) return;
    PortDecl& p = ports[port];
    switch (property) {
      case SF_PORT_DATA_TYPE:
        p.type_id = value;
        break;
      case SF_PORT_WIDTH:
        p.width = value;
        break;
      case SF_PORT_COMPLEXITY:
        p.complexity = value;
        break;
      case SF_PORT_DIRECT_FEEDTHROUGH:
        p.direct_feedthrough = value != 0;
        break;
      case SF_PORT_REQUIRED_CONTIGUOUS:
        p.required_contiguous = value != 0;
        break;
      case SF_PORT_OVERWRITABLE:
        p.overwritable = value != 0;
        break;
      case SF_PORT_OPTIMISATION:
        p.optimisation = value;
        break;
      case SF_PORT_ACCEPTS_EXPRESSION:
        p.accepts_expression = value != 0;
        break;
      case SF_PORT_IS_EXPRESSION:
        p.is_expression = value != 0;
        break;
      // An unknown property changes nothing, but the line noted above still shows it.
      default:
        break;
    }
  }
  static int register_reserved_identifier(SfRecord* block, const SfReservedIdentifier* identifier) {
    BlockHost& h = host_of(block);
    h.note(std::string("register_reserved_identifier ") + identifier->name);
    if (h.refused_.count(Op::reserved_identifier)) return 0;
    // The names are copied into the declarations, so the block may build them in temporary
    // storage. A missing block path is kept as an empty string.
    h.decl_.reserved.push_back({identifier->name, identifier->is_calibration != 0,
                                identifier->is_data_type != 0,
                                identifier->block_path != nullptr ? identifier->block_path : ""});
    return 1;
  }
  static void set_model_reference_normal_mode(SfRecord* block, int supported) {
    BlockHost& h = host_of(block);
    h.note("set_model_reference_normal_mode " + std::to_string(supported));
    h.decl_.normal_mode_model_reference = supported;
  }
  static void set_num_sample_times(SfRecord* block, int count) {
    BlockHost& h = host_of(block);
    h.note("set_num_sample_times " + std::to_string(count));
    // This doubles as the sign that the sizes callback got this far: check_declarations() takes a
    // negative count to mean that the block stopped early.
    h.decl_.sample_time_count = count;
  }
  static void set_options(SfRecord* block, uint32_t options) {
    BlockHost& h = host_of(block);
    h.note("set_options " + std::to_string(options));
    h.decl_.options = options;
  }
  static void set_made_for_version(SfRecord* block, const char* version) {
    BlockHost& h = host_of(block);
    h.note(std::string("set_made_for_version ") + version);
    h.decl_.version = version;
  }

  static void set_sample_time(SfRecord* block, int index, double period) {
    BlockHost& h = host_of(block);
    h.note("set_sample_time " + std::to_string(index));
    // Just the first sample time is kept. Other indices appear in the trace but change no
    // declaration.
    if (index == 0) h.decl_.period = period;
  }
  static void set_offset_time(SfRecord* block, int index, double offset) {
    BlockHost& h = host_of(block);
    h.note("set_offset_time " + std::to_string(index));
    if (index == 0) h.decl_.offset = offset;
  }
  static void set_model_reference_default_inheritance(SfRecord* block) {
    BlockHost& h = host_of(block);
    h.note("set_model_reference_default_inheritance");
    h.decl_.default_inheritance = true;
  }

  // Creates default slots for register_runtime_param() to fill. It has to come first, because a
  // registration outside the count is turned down.
  static int set_num_runtime_params(SfRecord* block, int count) {
    BlockHost& h = host_of(block);
    h.note("set_num_runtime_params " + std::to_string(count));
    if (h.refused_.count(Op::runtime_param_count) || count < 0) return 0;
    h.decl_.runtime_param_count = count;
    h.decl_.runtime.assign(count, RuntimeParam{});
    return 1;
  }
  static int data_type_id(SfRecord* block, const char* name) {
    host_of(block).note(std::string("data_type_id ") + name);
    return type_id_of(name);
  }
  // Fills one slot, and registering the same slot again overwrites it. The data stays empty until
  // convert_runtime_params() has converted the dialog value.
  static int register_runtime_param(SfRecord* block, int dialog_index, int runtime_index, const char* name,
                                    int type_id) {
    BlockHost& h = host_of(block);
    h.note("register_runtime_param " + std::to_string(runtime_index) + " " + name + " " +
           std::to_string(type_id));
    if (runtime_index < 0 || runtime_index >= static_cast<int>(h.decl_.runtime.size())) return 0;
    h.decl_.runtime[runtime_index] = RuntimeParam{dialog_index, name, type_id, {}};
    return 1;
  }

  // The buffers are created at the end of a successful compile(), so a block that asks during the
  // earlier callbacks gets null, as it does for a port that doesn't exist.
  static const void* input_data(SfRecord* block, int port) {
    BlockHost& h = host_of(block);
    return port >= 0 && port < static_cast<int>(h.inputs_.size()) ? h.inputs_[port].data() : nullptr;
  }
  static void* output_data(SfRecord* block, int port) {
    BlockHost& h = host_of(block);
    return port >= 0 && port < static_cast<int>(h.outputs_.size()) ? h.outputs_[port].data() : nullptr;
  }
  // Points to the converted value in the registered type, not to the dialog's doubles. It stays
  // valid until the declarations are reset.
  static const void* runtime_param_data(SfRecord* block, int index) {
    BlockHost& h = host_of(block);
    if (index < 0 || index >= static_cast<int>(h.decl_.runtime.size())) return nullptr;
    return h.decl_.runtime[index].data.data();
  }

  static SfHostOps table() {
    // Starts with null entries, so an operation forgotten below would look to the block like one
    // removed by leave_out().
    SfHostOps ops{};
    ops.sim_mode = sim_mode;
    ops.codegen_target = codegen_target;
    ops.dialog_param_count = dialog_param_count;
    ops.set_expected_param_count = set_expected_param_count;
    ops.dialog_param = dialog_param;
    ops.set_param_not_tunable = set_param_not_tunable;
    ops.check_param_attributes = check_param_attributes;
    ops.set_error = set_error;
    ops.error_status = error_status;
    ops.declare_methods = declare_methods;
    ops.set_num_pwork = set_num_pwork;
    ops.set_num_dwork = set_num_dwork;
    ops.set_num_input_ports = set_num_input_ports;
    ops.set_num_output_ports = set_num_output_ports;
    ops.set_port_property = set_port_property;
    ops.register_reserved_identifier = register_reserved_identifier;
    ops.set_model_reference_normal_mode = set_model_reference_normal_mode;
    ops.set_num_sample_times = set_num_sample_times;
    ops.set_options = set_options;
    ops.set_made_for_version = set_made_for_version;
    ops.set_sample_time = set_sample_time;
    ops.set_offset_time = set_offset_time;
    ops.set_model_reference_default_inheritance = set_model_reference_default_inheritance;
    ops.set_num_runtime_params = set_num_runtime_params;
    ops.data_type_id = data_type_id;
    ops.register_runtime_param = register_runtime_param;
    ops.input_data = input_data;
    ops.output_data = output_data;
    ops.runtime_param_data = runtime_param_data;
    return ops;
  }
};

// The record points into this object: to its table, its two strings and the object itself. The
// host must therefore stay at one address for as long as a block may use the record.
BlockHost::BlockHost(MexEntry entry, std::string file_name, std::string block_path)
    : entry_(entry),
      file_name_(std::move(file_name)),
      block_path_(std::move(block_path)),
      ops_(HostOps::table()) {
  // The entry point compares version and size before it uses the rest of the record.
  record_.version = SF_RECORD_VERSION;
  record_.size = sizeof(SfRecord);
  record_.ops = &ops_;
  record_.host = this;
  record_.file_name = file_name_.c_str();
  record_.block_path = block_path_.c_str();
}

BlockHost::~BlockHost() {
  for (mxArray* param : params_) mxDestroyArray(param);
}

// Replaces both forms of the values: the Matrix copies for the host's checks and conversion, and
// the mxArrays for the block. Declarations and converted run-time data stay as they are, so new
// values reach a step after another compile().
void BlockHost::set_params(const std::vector<Matrix>& params) {
  for (mxArray* param : params_) mxDestroyArray(param);
  params_.clear();
  param_values_ = params;
  for (const Matrix& value : params) {
    mxArray* array = mxCreateDoubleMatrix_700(value.rows, value.columns, value.complex ? mxCOMPLEX : mxREAL);
    if (array == nullptr) throw std::bad_alloc();
    // The number of values must equal rows times columns, which is what the copy below relies on.
    std::size_t count = static_cast<std::size_t>(value.rows) * value.columns;
    if (value.values.size() != count) throw std::invalid_argument("dialog value of the wrong size");
    if (count > 0) std::memcpy(mxGetPr(array), value.values.data(), count * sizeof(double));
    params_.push_back(array);
  }
}

// Takes effect with the next pass for the mode, which is copied at the start of compile(); the
// target is read directly.
void BlockHost::set_mode(SfSimMode mode, SfCodegenTarget target) {
  mode_ = mode;
  target_ = target;
}

// Nulls the entry in this host's own copy of the table, so other hosts are unaffected. It lasts
// for the life of the host, since a reset doesn't rebuild the table.
void BlockHost::leave_out(Op op) {
  switch (op) {
    case Op::attribute_check:
      ops_.check_param_attributes = nullptr;
      break;
    case Op::reserved_identifier:
      ops_.register_reserved_identifier = nullptr;
      break;
    case Op::runtime_param_count:
      ops_.set_num_runtime_params = nullptr;
      break;
    case Op::type_lookup:
      ops_.data_type_id = nullptr;
      break;
    default:
      throw std::invalid_argument("that operation is always available");
  }
}

// Makes one call as a plug-in receives it: a call number and a 1 by 2 array holding the record's
// address. The result is the entry point's own error; what the block reports through set_error()
// has to be read from the error status.
std::optional<std::string> BlockHost::call(int call) {
  mxArray* code = mxCreateDoubleMatrix_700(1, 1, mxREAL);
  mxArray* address = mxCreateDoubleMatrix_700(1, 2, mxREAL);
  if (code == nullptr || address == nullptr) {
    mxDestroyArray(code);
    mxDestroyArray(address);
    throw std::bad_alloc();
  }
  uint64_t bits = reinterpret_cast<uintptr_t>(&record_);
  mxGetPr(code)[0] = call;
  // A double holds 53 bits exactly, too few for an arbitrary 64-bit address, so it is split.
  // Address 0x100002000 becomes 8192 and 1.
  mxGetPr(address)[0] = static_cast<double>(bits & 0xFFFFFFFFu);
  mxGetPr(address)[1] = static_cast<double>(bits >> 32);
  const mxArray* arguments[2] = {code, address};
  // Without this, an error left by an earlier call would be taken for the result of this one.
  kvmex_clear_error();
  entry_(0, nullptr, 2, arguments);
  std::optional<std::string> error;
  if (kvmex_error() != nullptr) error = kvmex_error();
  mxDestroyArray(code);
  mxDestroyArray(address);
  return error;
}

// Drops what an earlier pass produced but keeps the inputs to the next: parameters, mode, and
// refused or removed operations.
void BlockHost::reset_declarations() {
  decl_ = Declarations{};
  error_.reset();
  trace_.clear();
  inputs_.clear();
  outputs_.clear();
  compiled_ = false;
}

// The entry point's error wins over one stored by the block, and no error in either place means
// success. The stored error lasts until the next reset, so it also fails later calls judged here.
Outcome BlockHost::outcome_of(const std::optional<std::string>& template_error) const {
  if (template_error) return {false, *template_error};
  if (error_) return {false, *error_};
  return {};
}

// Runs the sizes callback alone, as when the host wants just the block's interface. It leaves the
// host uncompiled, so a step needs a compile() afterwards.
Outcome BlockHost::sizes_pass() {
  reset_declarations();
  pass_mode_ = SF_MODE_SIZES_ONLY;
  Outcome outcome = outcome_of(call(SF_CALL_INITIALIZE_SIZES));
  // Restored before the result is examined, so a failed pass can't leave the sizes-only mode
  // behind for direct calls.
  pass_mode_ = mode_;
  if (!outcome.ok) return outcome;
  return check_param_count();
}

Outcome BlockHost::check_param_count() const {
  if (decl_.expected_params != dialog_param_count())
    return {false, "Block " + file_name_ + " expects " + std::to_string(decl_.expected_params) +
                       " dialog parameters, " + std::to_string(dialog_param_count()) + " given"};
  return {};
}

// The count is checked first. A block given the wrong number of parameters stops early, and
// testing the sample times first would report unfinished sizes instead of the real cause.
Outcome BlockHost::check_declarations() const {
  Outcome outcome = check_param_count();
  if (!outcome.ok) return outcome;
  if (decl_.sample_time_count < 0) return {false, "Block " + file_name_ + " did not finish its sizes"};
  return {};
}

// Turns the registered slots into typed data and stops at the first one that can't be converted. A
// block with no dialog parameters passes without having set a count.
Outcome BlockHost::convert_runtime_params() {
  int expected = decl_.expected_params;
  if (expected > 0 && decl_.runtime_param_count != expected)
    return {false, "Block " + file_name_ + " registered " + std::to_string(decl_.runtime_param_count) +
                       " run-time parameters for " + std::to_string(expected) + " dialog parameters"};
  for (RuntimeParam& param : decl_.runtime) {
    if (param.dialog_index < 0 || param.dialog_index >= dialog_param_count())
      return {false, "Run-time parameter " + param.name + " has no dialog parameter"};
    // A size of zero marks an unknown type. It is caught before the conversion, which needs a real
    // element type.
    if (type_size(param.type_id) == 0)
      return {false, "Run-time parameter " + param.name + " has an invalid data type"};
    const Matrix& value = param_values_[param.dialog_index];
    if (value.values.empty()) return {false, "Run-time parameter " + param.name + " has no value"};
    param.data = convert_dialog_value(value.values, param.type_id);
  }
  return {};
}

// Buffers are sized in bytes, so an int32 port of width 4 gets 16. They start zeroed, and a width
// of zero or less gives an empty buffer.
void BlockHost::allocate_ports() {
  auto make = [](const std::vector<PortDecl>& ports, std::vector<std::vector<unsigned char>>& buffers) {
    buffers.clear();
    for (const PortDecl& port : ports)
      buffers.emplace_back(type_size(port.type_id) *
                           static_cast<std::size_t>(port.width > 0 ? port.width : 0));
  };
  make(decl_.inputs, inputs_);
  make(decl_.outputs, outputs_);
}

// Runs the callbacks in a fixed order, sizes, sample times, then work widths if requested, and
// stops at the first failure. Buffers and the compiled flag come last, so a failed compile can't
// be stepped.
Outcome BlockHost::compile() {
  reset_declarations();
  pass_mode_ = mode_;
  Outcome outcome = outcome_of(call(SF_CALL_INITIALIZE_SIZES));
  if (!outcome.ok) return outcome;
  // Must precede the next call: a block that ended its sizes callback early may have stored no
  // error, and would otherwise go on half declared.
  outcome = check_declarations();
  if (!outcome.ok) return outcome;
  outcome = outcome_of(call(SF_CALL_INITIALIZE_SAMPLE_TIMES));
  if (!outcome.ok) return outcome;
  if (decl_.methods & SF_METHOD_SET_WORK_WIDTHS) {
    outcome = outcome_of(call(SF_CALL_SET_WORK_WIDTHS));
    if (!outcome.ok) return outcome;
  }
  outcome = convert_runtime_params();
  if (!outcome.ok) return outcome;
  allocate_ports();
  compiled_ = true;
  return {};
}

Outcome BlockHost::step() {
  if (!compiled_) return {false, "Block " + file_name_ + " is not compiled"};
  // Fills the outputs with a pattern so that values from the previous step can't pass for new
  // ones. An int32 element the block doesn't write reads back as 0xA5A5A5A5.
  for (auto& buffer : outputs_) std::memset(buffer.data(), 0xA5, buffer.size());
  return outcome_of(call(SF_CALL_OUTPUTS));
}

}  // namespace sfhost

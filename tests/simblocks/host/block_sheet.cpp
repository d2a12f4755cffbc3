// Writes the block sheet.
#include "block_sheet.h"

#include <cstdio>
#include <sstream>

#include "dialog_values.h"

namespace sfhost {
namespace {

// Turns the declarations a host has collected into text, one fact a line. block_sheet walks the
// Declarations record in a fixed order, handing each port to port_line, sample time values to
// number and converted parameter bytes to hex_bytes. Nothing here calls the block or changes the
// host, so a sheet can also be made after a pass that failed. Counts left undeclared print as -1,
// while unset optional values leave out their text.
std::string port_line(const char* kind, std::size_t index, const PortDecl& port) {
  std::ostringstream line;
  line << kind << ' ' << index + 1 << ": " << type_name(port.type_id) << " width " << port.width << ' '
       << (port.complexity == SF_REAL      ? "real"
           : port.complexity == SF_COMPLEX ? "complex"
                                           : "complexity unset");
  if (port.direct_feedthrough) line << " feedthrough";
  if (port.required_contiguous) line << " contiguous";
  if (port.overwritable) line << " overwritable";
  if (port.accepts_expression) line << " accepts-expression";
  if (port.is_expression) line << " is-expression";
  if (port.optimisation & SF_OPTIM_REUSABLE) line << " reusable";
  if (port.optimisation & SF_OPTIM_LOCAL) line << " local";
  return line.str();
}

// %g keeps six significant digits: 0.12345678 prints as 0.123457, so periods that differ only
// beyond that look alike on the sheet.
std::string number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// Bytes go out in memory order, so an int16 of 258 on a little-endian machine, stored as 02 01,
// prints as 0201. The port values of a step are printed the other way round, most significant byte
// first.
std::string hex_bytes(const std::vector<unsigned char>& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (unsigned char byte : bytes) {
    text += digits[byte >> 4];
    text += digits[byte & 15];
  }
  return text;
}

}  // namespace

std::string block_sheet(const BlockHost& host) {
  const Declarations& d = host.declarations();
  std::ostringstream sheet;
  sheet << "block " << host.file_name() << '\n';
  sheet << "methods" << (d.methods & SF_METHOD_CHECK_PARAMETERS ? " check-parameters" : "")
        << (d.methods & SF_METHOD_SET_WORK_WIDTHS ? " set-work-widths" : "") << '\n';
  sheet << "dialog parameters: " << d.expected_params << " expected, " << host.dialog_param_count()
        << " given";
  // The record counts parameters from 0 and the sheet from 1, so index 0 prints as P1. The
  // std::set gives them in ascending order, whatever order the block used.
  for (int index : d.not_tunable) sheet << ", P" << index + 1 << " not tunable";
  sheet << '\n';
  sheet << "work: " << d.pwork << " pointer, " << d.dwork << " data\n";
  for (std::size_t i = 0; i < d.inputs.size(); ++i) sheet << port_line("input", i, d.inputs[i]) << '\n';
  for (std::size_t i = 0; i < d.outputs.size(); ++i) sheet << port_line("output", i, d.outputs[i]) << '\n';
  for (const ReservedIdentifier& id : d.reserved)
    sheet << "reserved identifier " << id.name << " of " << id.block_path
          << (id.is_calibration ? " calibration" : "") << (id.is_data_type ? " data-type" : "") << '\n';
  sheet << "model reference in normal mode: " << d.normal_mode_model_reference << '\n';
  sheet << "sample times: " << d.sample_time_count;
  if (d.period) sheet << ", period " << number(*d.period);
  if (d.offset) sheet << ", offset " << number(*d.offset);
  if (d.default_inheritance) sheet << ", default inheritance";
  sheet << '\n';
  if (d.options) {
    char text[16];
    // The text takes ten characters and the terminator, which fits the 16; the cast gives %X the
    // unsigned argument it requires.
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(*d.options));
    sheet << "options " << text << '\n';
  }
  if (d.version) sheet << "made for version " << *d.version << '\n';
  for (const RuntimeParam& param : d.runtime)
    sheet << "run-time parameter " << param.name << ": " << type_name(param.type_id) << " from P"
          << param.dialog_index + 1 << " = " << hex_bytes(param.data) << '\n';
  return sheet.str();
}

}  // namespace sfhost

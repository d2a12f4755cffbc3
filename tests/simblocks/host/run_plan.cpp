// The plan runner of sfhost.
#include "run_plan.h"

#include <cstring>
#include <istream>
#include <ostream>
#include <sstream>
#include <stdexcept>

#include "block_sheet.h"
#include "dialog_values.h"
#include "plugin_library.h"

namespace sfhost {
namespace {

// Parses plan text into PlanRun records and carries out each one: load the plug-in, do both
// passes, print the block sheet, then step the block on pseudo-random inputs. The inputs follow
// from the seed and the declared ports alone, so a repeated line feeds the same data. Parsing
// reports bad text by throwing, while run_plan_line turns exceptions into a printed line and
// false, which lets its caller go on to the next run.
Matrix parse_value(const std::string& token) {
  std::vector<double> values;
  std::stringstream items(token);
  std::string item;
  while (std::getline(items, item, ',')) {
    std::size_t used = 0;
    double value = std::stod(item, &used);
    // stod stops at the first character it cannot use: "1.5x" gives 1.5 with 3 of 4 characters
    // used and is refused here. An empty item, as in "1,,2", makes stod itself throw.
    if (used != item.size()) throw std::invalid_argument(item);
    values.push_back(value);
  }
  if (values.empty()) throw std::invalid_argument(token);
  return row(std::move(values));
}

// Expects little-endian storage: an int16 of 258, held as 02 01, prints as 0102. element_size must
// be nonzero and divide the byte count, or the loops would not end or would read past the buffer.
std::string hex(const std::vector<unsigned char>& bytes, std::size_t element_size) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  // Each element most significant byte first, elements separated by commas.
  for (std::size_t at = 0; at < bytes.size(); at += element_size) {
    if (at > 0) text += ',';
    for (std::size_t i = element_size; i-- > 0;) {
      text += digits[bytes[at + i] >> 4];
      text += digits[bytes[at + i] & 15];
    }
  }
  return text;
}

}  // namespace

std::vector<PlanRun> parse_plan(std::istream& plan) {
  std::vector<PlanRun> runs;
  std::string line;
  int number = 0;
  while (std::getline(plan, line)) {
    ++number;
    std::stringstream words(line);
    PlanRun run;
    // Blank lines and comments are skipped after being counted, so error messages give the line's
    // place in the file.
    if (!(words >> run.block) || run.block[0] == '#') continue;
    std::string word;
    try {
      while (words >> word) {
        if (word.rfind("steps=", 0) == 0)
          run.steps = std::stoi(word.substr(6));
        else if (word.rfind("seed=", 0) == 0)
          run.seed = std::stoull(word.substr(5));
        else
          run.params.push_back(parse_value(word));
      }
    } catch (const std::exception&) {
      // word is declared outside the try so that it still holds the text that failed. A misspelt
      // option such as "step=3" ends here too, since it is taken for a parameter value.
      throw std::invalid_argument("plan line " + std::to_string(number) + ": bad word " + word);
    }
    if (run.steps < 0)
      throw std::invalid_argument("plan line " + std::to_string(number) + ": negative steps");
    runs.push_back(std::move(run));
  }
  return runs;
}

// A xorshift generator whose product goes only into the answer, not the state. A zero state would
// stay zero for good, which is why the constructor replaces seed 0 with 1.
uint64_t InputSource::next() {
  state_ ^= state_ >> 12;
  state_ ^= state_ << 25;
  state_ ^= state_ >> 27;
  return state_ * 0x2545F4914F6CDD1Dull;
}

void InputSource::fill(BlockHost& host) {
  const auto& ports = host.declarations().inputs;
  for (std::size_t port = 0; port < ports.size(); ++port) {
    std::vector<unsigned char>& buffer = host.input(static_cast<int>(port));
    std::size_t size = type_size(ports[port].type_id);
    // An unknown type has size 0, and without the size test the loop would never advance. Each
    // element takes one draw, so a change in one port's width shifts the values of the ports after
    // it.
    for (std::size_t at = 0; at + size <= buffer.size() && size > 0; at += size) {
      uint64_t bits = next();
      if (ports[port].type_id == SF_TYPE_SINGLE) {
        // The upper 32 bits are read as signed and divided by 2^31: 0x40000000 gives 0.5 and
        // 0x80000000 gives -1.
        float value = static_cast<float>(static_cast<int32_t>(bits >> 32)) / 2147483648.0f;
        std::memcpy(buffer.data() + at, &value, sizeof value);
      } else if (ports[port].type_id == SF_TYPE_BOOLEAN) {
        buffer[at] = static_cast<unsigned char>(bits & 1u);
      } else {
        // A double port takes all 64 bits as they come, so NaN and infinities can occur.
        std::memcpy(buffer.data() + at, &bits, size);  // the low bytes of a little-endian word
      }
    }
  }
}

bool run_plan_line(const PlanRun& run, const std::string& folder, const std::string& extension,
                   std::ostream& out) {
  out << "run " << run.block << '\n';
  try {
    // Declared before the host, so it is destroyed after it and the plug-in stays loaded for the
    // host's whole life.
    PluginLibrary plugin(folder + "/" + run.block + extension);
    BlockHost host(plugin.entry(), plugin.base_name());
    host.set_params(run.params);
    Outcome sizes = host.sizes_pass();
    out << "sizes pass: " << (sizes.ok ? "ok" : sizes.error) << '\n';
    Outcome full = host.compile();
    out << "full pass: " << (full.ok ? "ok" : full.error) << '\n';
    out << block_sheet(host);
    if (!sizes.ok || !full.ok) return false;
    InputSource source(run.seed);
    const Declarations& d = host.declarations();
    for (int k = 1; k <= run.steps; ++k) {
      source.fill(host);
      Outcome step = host.step();
      out << "step " << k << " in";
      for (std::size_t port = 0; port < d.inputs.size(); ++port)
        out << ' ' << hex(host.input(static_cast<int>(port)), type_size(d.inputs[port].type_id));
      out << " out";
      for (std::size_t port = 0; port < d.outputs.size(); ++port)
        out << ' ' << hex(host.output(static_cast<int>(port)), type_size(d.outputs[port].type_id));
      out << '\n';
      // Tested after printing, so the failing step's port bytes are in the output as well.
      if (!step.ok) {
        out << "step failed: " << step.error << '\n';
        return false;
      }
    }
    host.call(SF_CALL_TERMINATE);
    return true;
  } catch (const std::exception& e) {
    out << "failed: " << e.what() << '\n';
    return false;
  }
}

}  // namespace sfhost

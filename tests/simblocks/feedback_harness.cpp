// The state-feedback harness of the block tests.
#include "feedback_harness.h"

#include <gtest/gtest.h>

#include "block_test_support.h"
#include "dialog_values.h"
#include "plan_params.h"

namespace sftest {

// Leaves the step number unused, so the values depend on the generator alone. State ports are
// filled here as well, and the harness then replaces what they got.
void random_inputs(int, std::mt19937& rng, sfhost::BlockHost& host) {
  const auto& ports = host.declarations().inputs;
  for (std::size_t port = 0; port < ports.size(); ++port) {
    auto& buffer = host.input(static_cast<int>(port));
    if (ports[port].type_id == SF_TYPE_SINGLE) {
      std::uniform_real_distribution<float> value(-1.0f, 1.0f);
      for (std::size_t at = 0; at + 4 <= buffer.size(); at += 4) {
        float x = value(rng);
        std::memcpy(buffer.data() + at, &x, 4);
      }
    } else {
      // One draw per byte, of which the low 8 bits are kept, covers an integer port's full range
      // whatever its width.
      for (unsigned char& byte : buffer) byte = static_cast<unsigned char>(rng());
    }
  }
}

// Pairs count ports from 1 and the host from 0, hence the subtractions. The size check comes first
// because the assignment would otherwise resize the input buffer to the output's length.
void feed_back(sfhost::BlockHost& host, const std::vector<StatePair>& state) {
  for (const StatePair& pair : state) {
    auto& input = host.input(pair.input - 1);
    const auto& output = host.output(pair.output - 1);
    ASSERT_EQ(input.size(), output.size()) << "Out" << pair.output << " to In" << pair.input;
    input = output;
  }
}

void expect_feedback_equals_reference(const FeedbackCase& c, int steps, const Drive& drive,
                                      const std::function<void(const sfhost::BlockHost&)>& observe) {
  std::vector<int> widths;
  for (const BlockListEntry& entry : block_list())
    if (entry.name == c.block) widths = entry.widths;
  // Without this check an unlisted block would run no width and pass untested.
  ASSERT_FALSE(widths.empty()) << c.block << " is not in the build list";
  for (int width : widths) {
    SCOPED_TRACE(c.block + " w" + std::to_string(width));
    auto block = compiled_block(c.block, width, model_param_values(c.block));
    ASSERT_TRUE(block);
    sfhost::BlockHost& host = block->host;
    Reference reference = c.reference(model_params(c.block));
    // The seed depends on name length and width, so a failure repeats: 21 characters at width 64
    // give 21 * 131 + 64 = 2815.
    std::mt19937 rng(static_cast<unsigned>(c.block.size() * 131 + width));
    std::size_t output_count = host.declarations().outputs.size();
    for (int k = 0; k < steps; ++k) {
      drive(k, rng, host);
      if (k == 0) {
        for (const StatePair& pair : c.state) {
          auto& input = host.input(pair.input - 1);
          std::fill(input.begin(), input.end(), 0);
        }
      } else {
        feed_back(host, c.state);
      }
      StepOutputs want(output_count);
      // The reference reads the inputs before the block steps. A port it leaves unset stays an
      // empty vector and fails the comparison below.
      reference(StepInputs(host), want);
      ASSERT_TRUE(host.step().ok);
      for (std::size_t port = 0; port < output_count; ++port)
        ASSERT_EQ(host.output(static_cast<int>(port)), want.bytes()[port])
            << "Out" << port + 1 << " at step " << k;
      if (observe) observe(host);
    }
  }
}

}  // namespace sftest

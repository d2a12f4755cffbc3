// Runs a block with its state outputs fed back to their inputs, as a model
// connects them, next to a reference that calls the library function on
// one structure step after step; every output must equal the reference's,
// bit for bit (the FLT blocks too: plug-in and test use the same build of
// the library).
#pragma once

#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "block_host.h"

namespace sftest {

// The inputs of the step, as the block gets them; ports count from 1.
class StepInputs {
 public:
  explicit StepInputs(const sfhost::BlockHost& host) : host_(host) {}
  template <typename T>
  T get(int port) const {
    return host_.input_value<T>(port - 1);
  }

 private:
  const sfhost::BlockHost& host_;
};

// The outputs the reference expects, as the bytes of each port's type.
class StepOutputs {
 public:
  explicit StepOutputs(std::size_t count) : bytes_(count) {}
  template <typename T>
  void set(int port, T value) {
    auto& bytes = bytes_.at(port - 1);
    bytes.resize(sizeof(T));
    std::memcpy(bytes.data(), &value, sizeof(T));
  }
  const std::vector<std::vector<unsigned char>>& bytes() const { return bytes_; }

 private:
  std::vector<std::vector<unsigned char>> bytes_;
};

using Reference = std::function<void(const StepInputs&, StepOutputs&)>;
// Builds the reference's structure from the block's dialog values.
using ReferenceFactory = std::function<Reference(const std::vector<double>& params)>;

struct StatePair {
  int output;
  int input;
};

struct FeedbackCase {
  std::string block;
  std::vector<StatePair> state;
  ReferenceFactory reference;
};

// Copies each state output to its input, as a model's feedback lines do.
void feed_back(sfhost::BlockHost& host, const std::vector<StatePair>& state);

// Sets the step's inputs; the harness then overwrites the state inputs.
using Drive = std::function<void(int step, std::mt19937& rng, sfhost::BlockHost& host)>;

// Every input random in its type: integers over their range, single in [-1, 1).
void random_inputs(int step, std::mt19937& rng, sfhost::BlockHost& host);

// Runs `steps` steps in each width the block is built for, state inputs 0
// at the first step (the library's Init), and compares every output.
// `observe` sees the host after each step (for traces of a closed loop).
void expect_feedback_equals_reference(const FeedbackCase& c, int steps, const Drive& drive = random_inputs,
                                      const std::function<void(const sfhost::BlockHost&)>& observe = {});

}  // namespace sftest

// Which output of a motor-control block goes back to which input (the
// block set's state pairs), for the tests that feed the state back.
#pragma once

#include <vector>

#include "feedback_harness.h"

namespace sftest {

inline const std::vector<sftest::StatePair> kCurrentLoopState = {{1, 6}, {2, 7}, {3, 8}, {4, 9}};
inline const std::vector<sftest::StatePair> kSpeedLoopState = {{1, 8}, {2, 7}, {3, 6}, {5, 3}};
inline const std::vector<sftest::StatePair> kFwState = {{1, 11}, {2, 10}, {4, 7}, {6, 3}};
inline const std::vector<sftest::StatePair> kFwSpeedLoopState = {{1, 17}, {2, 12}, {3, 11}, {5, 16},
                                                                 {6, 15}, {8, 7},  {9, 8},  {11, 3}};
inline const std::vector<sftest::StatePair> kBemfState = {{4, 7},  {5, 8},   {6, 9},   {7, 10},  {8, 11},
                                                          {9, 12}, {10, 13}, {11, 14}, {12, 15}, {13, 16}};
inline const std::vector<sftest::StatePair> kBemfStateFlt = {{4, 7},  {5, 8},  {6, 9},   {7, 10},
                                                             {8, 11}, {9, 12}, {10, 13}, {11, 14}};
inline const std::vector<sftest::StatePair> kTrackState = {{3, 2}, {4, 3}, {5, 6}, {6, 7}};

}  // namespace sftest

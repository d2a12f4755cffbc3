// The build list against the rules of the block set: which block exists in
// which width, block and wrapper names, and the plug-in files the build
// made for them.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>

#include "block_test_support.h"

namespace {

// The blocks that exist in one width only; every other block exists in both.
const std::set<std::string> kOnly64 = {
    "SIRNO_SGEMV_SF_FLT",     "RUNDA_FilterFIR_SF_FLT",  "RUNDA_FilterMA_SF_F16", "TELVO_LowerLimit_SF_FLT",
    "TELVO_Sin_SF_F16",       "TELVO_UpperLimit_SF_F32", "TELVO_VMin_SF_F16",     "VOSKA_ElimDcBusRip_SF_F16",
    "KORA_Abs_SF_FLT",        "KORA_AddSat_SF_F32",      "KORA_Add_SF_FLT",       "KORA_ConvertPU_SF_F32F16",
    "KORA_Convert_SF_F16FLT", "KORA_Div_SF_F16",         "KORA_MacSat_SF_F16",    "KORA_Mac_SF_F32F16F16",
    "KORA_Msu_SF_F32F16F16",  "KORA_Mul_SF_F32F16F16",   "KORA_Mul_SF_FLT",       "KORA_RndSat_SF_F16F32",
    "KORA_ShL_SF_F16",        "KORA_ShR_SF_F16",         "KORA_VMac_SF_F16",
};
const std::set<std::string> kOnly32 = {
    "PELTRA_BemfObsrvDQ_SF_F32",
    "PELTRA_BemfObsrvDQ_SF_FLT",
    "PELTRA_FW_SF_FLT",
    "PELTRA_TrackObsrv_SF_FLT",
    "RUNDA_FilterMA_SF_FLT",
    "TELVO_AtanYX_SF_FLT",
    "TELVO_ControllerPIpAW_SF_FLT",
    "TELVO_ControllerPIp_SF_F16",
    "TELVO_ControllerPIrAW_SF_F16",
    "TELVO_Limit_SF_FLT",
    "TELVO_LowerLimit_SF_F32",
    "TELVO_Lut1D_SF_F32",
    "TELVO_Sin_SF_F32",
    "VOSKA_Clark_SF_F32",
    "VOSKA_DecouplingPMSM_SF_F32",
    "VOSKA_SvmStd_SF_F32",
    "KORA_Abs_SF_F32",
    "KORA_Convert_SF_FLTF32",
    "KORA_Mac_SF_F16",
    "KORA_Mac_SF_FLT",
    "KORA_Mnac_SF_F32F16F16",
    "KORA_Mnac_SF_FLT",
    "KORA_ShBiSat_SF_F32",
    "KORA_ShR_SF_F32",
    "KORA_Sub_SF_F16",
};

TEST(BuildList, EachBlockHasTheWidthsOfTheBlockSet) {
  EXPECT_EQ(kOnly64.size(), 23u);
  EXPECT_EQ(kOnly32.size(), 25u);
  auto list = sftest::block_list();
  ASSERT_FALSE(list.empty());
  for (const sftest::BlockListEntry& entry : list) {
    std::set<int> widths(entry.widths.begin(), entry.widths.end());
    EXPECT_EQ(widths.size(), entry.widths.size()) << entry.name << " lists a width twice";
    std::set<int> want = kOnly64.count(entry.name)   ? std::set<int>{64}
                         : kOnly32.count(entry.name) ? std::set<int>{32}
                                                     : std::set<int>{64, 32};
    EXPECT_EQ(widths, want) << entry.name;
  }
}

TEST(BuildList, NamesFollowTheBlockPattern) {
  const std::regex name(
      "(KORA|TELVO|RUNDA|VOSKA|PELTRA|SIRNO)_[A-Za-z0-9]+_SF_(F16|F32|FLT|F32F16F16|F16F32|F32F16|"
      "F16FLT|FLTF16|F32FLT|FLTF32)");
  std::set<std::string> seen;
  for (const sftest::BlockListEntry& entry : sftest::block_list()) {
    EXPECT_TRUE(std::regex_match(entry.name, name)) << entry.name;
    EXPECT_TRUE(seen.insert(entry.name).second) << entry.name << " is listed twice";
  }
}

// The wrapper name a block reserves for generated code is its name with
// _w_ in place of _SF_; each width's folder holds the plug-ins of that width.
TEST(BuildList, EveryPluginIsBuiltInItsWidthsAndReservesItsWrapperName) {
  for (const sftest::BlockListEntry& entry : sftest::block_list()) {
    for (int width : {64, 32}) {
      bool listed = std::find(entry.widths.begin(), entry.widths.end(), width) != entry.widths.end();
      std::string path = sftest::plugin_path(entry.name, width);
      EXPECT_EQ(std::filesystem::exists(path), listed) << path;
      if (!listed) continue;
      sftest::LoadedBlock block(path);
      block.host.set_mode(SF_MODE_CODE_GENERATION, SF_TARGET_CODE);
      // A block with parameters reserves its name once the parameter count is right.
      block.host.sizes_pass();
      std::vector<sfhost::Matrix> params(block.host.declarations().expected_params, sfhost::scalar(0));
      block.host.set_params(params);
      ASSERT_TRUE(block.host.compile().ok) << entry.name;
      ASSERT_EQ(block.host.declarations().reserved.size(), 1u) << entry.name;
      std::string wrapper = std::regex_replace(entry.name, std::regex("_SF_"), "_w_");
      EXPECT_EQ(block.host.declarations().reserved[0].name, wrapper);
    }
  }
}

}  // namespace

// The comparison of golden-vector files between builds.
#include "vector_compare.h"

#include <gtest/gtest.h>

namespace {

// Runs small golden texts through parse_vectors and compare_vectors and looks at ok(), the line
// counts and the skipped groups. Many cases compare kReference with a copy that has one edit, so a
// changed verdict can be traced to that edit. The text has a group without a tag and one that
// needs flt, which brings exact lines, float lines and the tag rule into play. An edit that
// removes a whole group also lowers the total in the end line, to keep the file consistent.
const char kReference[] =
    "oxvec 1 tags=flt\n"
    "group kora\n"
    "KORA_Mul_F32 80000000 80000000 = 80000000\n"
    "sweep KORA_Mul_F32 n=32768 fnv=1234abcd\n"
    "group oxlen_types_flt needs=flt\n"
    "rotate_FLT 3f800000 = f:3f800000/4 f:bf000000/4\n"
    "end groups=2\n";

oxvec::Comparison compare(const std::string& reference, const std::string& build) {
  return oxvec::compare_vectors({oxvec::parse_vectors(reference)}, oxvec::parse_vectors(build));
}

// Changes the first occurrence only, and from must occur in text: otherwise find gives npos and
// replace throws std::out_of_range. "f:3f800000/4" therefore hits the result, not the operand
// 3f800000 before it.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  text.replace(text.find(from), from.size(), to);
  return text;
}

TEST(VectorCompare, IdenticalFilesAgree) {
  auto result = compare(kReference, kReference);
  EXPECT_TRUE(result.ok());
  // The product line and the sweep line are the two exact ones; header, group and end lines are
  // not counted. The rotate line counts once although it holds two floats.
  EXPECT_EQ(result.exact_lines, 2u);
  EXPECT_EQ(result.float_lines, 1u);
}

TEST(VectorCompare, ExactLinesMustMatchByteForByte) {
  EXPECT_FALSE(compare(kReference, replaced(kReference, "= 80000000", "= 7fffffff")).ok());
  EXPECT_FALSE(compare(kReference, replaced(kReference, "fnv=1234abcd", "fnv=1234abce")).ok());
  // The value is the same but there is one more space, so this fails only because text is
  // compared, not parsed numbers.
  EXPECT_FALSE(compare(kReference, replaced(kReference, "= 80000000", "=  80000000")).ok());
}

TEST(VectorCompare, FloatsAgreeWithinTheReferenceTolerance) {
  EXPECT_TRUE(compare(kReference, replaced(kReference, "f:3f800000/4", "f:3f800004/4")).ok());
  // The step crosses an exponent boundary: bf000000 - befffffc is 4 as integers, still within the
  // allowance of 4.
  EXPECT_TRUE(compare(kReference, replaced(kReference, "f:bf000000/4", "f:befffffc/4")).ok());
  EXPECT_FALSE(compare(kReference, replaced(kReference, "f:3f800000/4", "f:3f800005/4")).ok());
  // The value is unchanged, but the build states a tolerance of 9 against the reference's 4; a
  // build must not widen its own allowance.
  EXPECT_FALSE(compare(kReference, replaced(kReference, "f:3f800000/4", "f:3f800000/9")).ok());
  EXPECT_FALSE(compare(kReference, replaced(kReference, "rotate_FLT 3f800000", "rotate_FLT 3f800001")).ok());
}

TEST(VectorCompare, UlpDistanceCountsAcrossZeroAndRejectsNaN) {
  EXPECT_EQ(oxvec::ulp_distance(0x00000000u, 0x80000000u), 1u);
  // The walk goes from the smallest positive value over +0 and -0 to the smallest negative one,
  // three steps, because the two zeros count as separate neighbours.
  EXPECT_EQ(oxvec::ulp_distance(0x00000001u, 0x80000001u), 3u);
  EXPECT_EQ(oxvec::ulp_distance(0x7FC00000u, 0x7FC00001u), 0u);
  EXPECT_GT(oxvec::ulp_distance(0x7FC00000u, 0x3F800000u), 1000000u);
}

TEST(VectorCompare, AGroupMayBeMissingOnlyForATagTheBuildLacks) {
  std::string without_flt =
      replaced(replaced(kReference, "tags=flt", "tags="),
               "group oxlen_types_flt needs=flt\nrotate_FLT 3f800000 = f:3f800000/4 f:bf000000/4\n", "");
  without_flt = replaced(without_flt, "groups=2", "groups=1");
  auto result = compare(kReference, without_flt);
  EXPECT_TRUE(result.ok());
  EXPECT_EQ(result.skipped_groups, std::vector<std::string>{"oxlen_types_flt"});

  // This build claims the flt tag but still has no flt group, so no missing tag excuses the gap.
  std::string lost = replaced(without_flt, "tags=", "tags=flt");
  EXPECT_FALSE(compare(kReference, lost).ok());
  // The kora group needs no tag, so its absence is a difference whatever tags the build has.
  std::string lost_exact = replaced(replaced(kReference,
                                             "group kora\nKORA_Mul_F32 80000000 80000000 = 80000000\n"
                                             "sweep KORA_Mul_F32 n=32768 fnv=1234abcd\n",
                                             ""),
                                    "groups=2", "groups=1");
  EXPECT_FALSE(compare(kReference, lost_exact).ok());
}

TEST(VectorCompare, TruncatedOrFailingRunsDiffer) {
  // The - 1 drops the terminating NUL that sizeof counts; the rest cuts off exactly the end line.
  std::string truncated(kReference, sizeof kReference - 1 - std::string("end groups=2\n").size());
  EXPECT_FALSE(compare(kReference, truncated).ok());
  std::string with_error = replaced(kReference, "fnv=1234abcd", "fnv=1234abcd error=case-count");
  // Both sides are identical here, so the failure must come from the reported error and not from a
  // mismatch.
  EXPECT_FALSE(compare(with_error, with_error).ok());
  EXPECT_FALSE(compare(kReference, "fault\n").ok());
  EXPECT_FALSE(
      compare(kReference, replaced(kReference, "KORA_Mul_F32 80000000 80000000 = 80000000\n", "")).ok());
}

// A variant's group (here one that needs the tag "introot") is compared with
// the first reference that has it, the simulation build after the host.
TEST(VectorCompare, VariantGroupsUseTheFirstReferenceThatHasThem) {
  const std::string host = "oxvec 1 tags=flt\ngroup kora\nKORA_Abs_F16 8000 = 8000\nend groups=1\n";
  const std::string sim =
      "oxvec 1 tags=flt,sim,introot\ngroup kora\nKORA_Abs_F16 8000 = 8000\n"
      "group telvo_sqrt_introot needs=introot\nTELVO_Sqrt_F16 4000 = 5a82\nend groups=2\n";
  const std::string m0 =
      "oxvec 1 tags=introot\ngroup kora\nKORA_Abs_F16 8000 = 8000\n"
      "group telvo_sqrt_introot needs=introot\nTELVO_Sqrt_F16 4000 = 5a82\nend groups=2\n";
  auto references = std::vector<oxvec::VectorFile>{oxvec::parse_vectors(host), oxvec::parse_vectors(sim)};
  auto result = oxvec::compare_vectors(references, oxvec::parse_vectors(m0));
  EXPECT_TRUE(result.ok()) << (result.differences.empty() ? "" : result.differences.front());
  EXPECT_EQ(result.exact_lines, 2u);

  auto wrong = oxvec::compare_vectors(references, oxvec::parse_vectors(replaced(m0, "= 5a82", "= 5a83")));
  EXPECT_FALSE(wrong.ok());
  // With the host alone, no reference has the introot group although the build has its tag, so the
  // group must count as a difference and not be skipped.
  auto unreferenced = oxvec::compare_vectors({oxvec::parse_vectors(host)}, oxvec::parse_vectors(m0));
  EXPECT_FALSE(unreferenced.ok());
}

}  // namespace

// Lists to balanced trees and back: the shape of the trees, the lists they
// give back, and the store's three kinds switching between the forms.
#include "kv/dbinfo/internal/record_tree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "kv/dbinfo/per_core.h"
#include "kv/dbinfo/record_trees.h"
#include "kv/testing/shared_sandbox.h"

namespace kv::dbinfo {
namespace {

// The tree functions need no more than the lower and higher links, which serve as list neighbours
// in one form and as children in the other.
struct Node {
  int id = 0;
  Node* lower = nullptr;
  Node* higher = nullptr;
};

// Nodes 1..n linked as a list.
std::deque<Node> make_list(int n) {
  // The deque gets its full size at once and is returned without copying its elements, so the
  // links between the nodes stay valid. A copy would still point into the old deque.
  std::deque<Node> nodes(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    Node& node = nodes[static_cast<std::size_t>(i)];
    node.id = i + 1;
    node.lower = i > 0 ? &nodes[static_cast<std::size_t>(i - 1)] : nullptr;
    node.higher = i + 1 < n ? &nodes[static_cast<std::size_t>(i + 1)] : nullptr;
  }
  return nodes;
}

// An empty tree has height 0 and a single node height 1, which matches the logarithm used further
// down.
int height(const Node* node) {
  return node == nullptr ? 0 : 1 + std::max(height(node->lower), height(node->higher));
}

// "4(2(1,3),6(5,7))" for the tree below `node`.
std::string shape(const Node* node) {
  if (node == nullptr) return "-";
  if (node->lower == nullptr && node->higher == nullptr) return std::to_string(node->id);
  return std::to_string(node->id) + "(" + shape(node->lower) + "," + shape(node->higher) + ")";
}

// The predicate always returns false, so the search never stops and passes every node in order,
// which turns it into a plain traversal.
std::vector<int> in_order(Node* root) {
  std::vector<int> ids;
  internal::find_in_order(root, [&](const Node& n) {
    ids.push_back(n.id);
    return false;
  });
  return ids;
}

TEST(RecordTree, SmallListsGiveTheseTrees) {
  // The root is the largest power of two not above the number of records, with a full tree below
  // it. So 7 records have root 4, and the eighth becomes the new root over those seven, with no
  // higher child.
  const std::vector<std::pair<int, std::string>> cases = {
      {1, "1"},
      {2, "2(1,-)"},
      {3, "2(1,3)"},
      {5, "4(2(1,3),5)"},
      {6, "4(2(1,3),6(5,-))"},
      {7, "4(2(1,3),6(5,7))"},
      {8, "8(4(2(1,3),6(5,7)),-)"},
  };
  for (const auto& [n, expected] : cases) {
    std::deque<Node> nodes = make_list(n);
    EXPECT_EQ(shape(internal::build_balanced_tree(&nodes.front())), expected) << n << " records";
  }
  // The type is spelled out because the compiler cannot deduce it from nullptr.
  EXPECT_EQ(internal::build_balanced_tree<Node>(nullptr), nullptr);
}

TEST(RecordTree, EveryTreeHasTheLeastHeightAndKeepsTheListOrder) {
  std::vector<int> sizes;
  // Every size up to 1100 is tried, so each step from a full tree to one record more is met up to
  // 1024; the larger sizes repeat this around 4096 and 65536.
  for (int n = 1; n <= 1100; ++n) sizes.push_back(n);
  for (int n : {4095, 4096, 65535, 65536, 65537, 200000}) sizes.push_back(n);
  for (int n : sizes) {
    std::deque<Node> nodes = make_list(n);
    Node* root = internal::build_balanced_tree(&nodes.front());
    // A tree of height h holds at most 2^h - 1 nodes, so the least height is log2(n + 1) rounded
    // up: 7 nodes need 3 levels and 8 need 4.
    ASSERT_EQ(height(root), static_cast<int>(std::ceil(std::log2(n + 1.0)))) << n << " records";
    const std::vector<int> ids = in_order(root);
    ASSERT_EQ(ids.size(), static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) ASSERT_EQ(ids[static_cast<std::size_t>(i)], i + 1) << n << " records";

    // Building reused the list links as child links, so flattening has to restore both directions.
    // The ends must be the original first and last nodes, not copies.
    const internal::ListEnds<Node> list = internal::flatten_tree(root);
    ASSERT_EQ(list.head, &nodes.front());
    ASSERT_EQ(list.tail, &nodes.back());
    const Node* previous = nullptr;
    int expected = 1;
    // The step sets previous before it moves node on, so each lower link is compared with the node
    // just left.
    for (const Node* node = list.head; node != nullptr; previous = node, node = node->higher, ++expected) {
      ASSERT_EQ(node->id, expected);
      ASSERT_EQ(node->lower, previous) << "lower links mirror higher links";
    }
    ASSERT_EQ(expected, n + 1);
  }
}

TEST(RecordTree, TheInOrderSearchStopsAtTheFirstHit) {
  std::deque<Node> nodes = make_list(100);
  Node* root = internal::build_balanced_tree(&nodes.front());
  int visited = 0;
  const Node* hit = internal::find_in_order(root, [&](const Node& n) {
    ++visited;
    // The multiples of 37 up to 100 are 37 and 74. Hitting 37 after exactly 37 visits shows both
    // that the nodes are passed in order and that nothing is visited after the hit.
    return n.id % 37 == 0;
  });
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(hit->id, 37);
  EXPECT_EQ(visited, 37);
  EXPECT_EQ(internal::find_in_order(root, [](const Node&) { return false; }), nullptr);
}

class StoreTrees : public ::testing::Test {
 protected:
  StoreTrees() { set_debug_file_format(debug_file_format::ELFDWARF); }

  // A failed ASSERT in these helpers leaves only the helper, so the tests wrap the calls in
  // ASSERT_NO_FATAL_FAILURE to stop as well.
  static void put_lines(const std::vector<std::uint32_t>& addresses) {
    for (std::uint32_t a : addresses) ASSERT_TRUE(PUT_DEBUG_LINE(a, 1, static_cast<std::int32_t>(a)));
  }
  static void put_symbol(const std::string& name, std::uint32_t address) {
    ASSERT_TRUE(PUT_DEBUG_SYMBOL(MAJOR_ATTR_GLOBAL_VAR, 0, 0, nullptr, 0, 0xFFFFFFFF,
                                 static_cast<std::int32_t>(address), {}, name, nullptr));
    ASSERT_TRUE(PUT_DEBUG_ADDRESS(address, get_last_debug_symbol()));
  }
  // In tree form the list head is null, so this returns an empty vector until the tree has been
  // turned back into a list.
  static std::vector<std::uint32_t> line_addresses() {
    std::vector<std::uint32_t> addresses;
    for (const debug_line_record* r = get_line_list_head(); r != nullptr; r = r->higher)
      addresses.push_back(r->address);
    return addresses;
  }

  kv::testing::SharedSandbox sandbox;
};

TEST_F(StoreTrees, EachKindSwitchesFormAndBack) {
  ASSERT_NO_FATAL_FAILURE(put_lines({0x30, 0x10, 0x20, 0xFFFFFFF0, 0x80000000}));
  // All four symbols are indexed at one address, so the address tree is built from entries with
  // equal keys.
  for (const char* name : {"delta", "alpha", "charlie", "bravo"})
    ASSERT_NO_FATAL_FAILURE(put_symbol(name, 0x100));
  build_line_tree();
  build_symbol_tree();
  build_address_tree();
  EXPECT_EQ(get_line_list_head(), nullptr) << "tree form has no list head";
  EXPECT_EQ(get_symbol_list_head(), nullptr);
  EXPECT_EQ(get_address_list_head(), nullptr);
  ASSERT_NE(get_line_root(), nullptr);
  EXPECT_EQ(get_line_root()->address, 0x80000000u) << "the fourth of five";
  EXPECT_EQ(get_symbol_root()->name, "delta") << "the fourth of four";
  ASSERT_NE(get_address_root(), nullptr);
  // The links now mean children, so a second build that took them for list links would damage the
  // tree. It has to see that the tree exists and leave it alone.
  build_line_tree();
  EXPECT_EQ(get_line_root()->address, 0x80000000u) << "building a tree again changes nothing";

  line_tree_to_list();
  symbol_tree_to_list();
  address_tree_to_list();
  EXPECT_EQ(get_line_root(), nullptr);
  EXPECT_EQ(get_symbol_root(), nullptr);
  EXPECT_EQ(get_address_root(), nullptr);
  EXPECT_EQ(line_addresses(), (std::vector<std::uint32_t>{0x10, 0x20, 0x30, 0x80000000, 0xFFFFFFF0}));
  std::vector<std::string> names;
  for (const debug_symbol_record* s = get_symbol_list_head(); s != nullptr; s = s->higher)
    names.push_back(s->name);
  EXPECT_EQ(names, (std::vector<std::string>{"alpha", "bravo", "charlie", "delta"}));
  // The same holds the other way round: with no tree present, the call must not drop or cut the
  // list.
  line_tree_to_list();
  EXPECT_EQ(line_addresses().size(), 5u) << "a list turned into a list stays whole";
}

TEST_F(StoreTrees, APutTurnsItsTreeBackIntoAListFirst) {
  ASSERT_NO_FATAL_FAILURE(put_lines({0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70}));
  build_line_tree();
  // The first of these puts meets the tree and turns it into a list. The three addresses then go
  // into the middle, before the first and after the last of the old lines.
  ASSERT_NO_FATAL_FAILURE(put_lines({0x35, 0x05, 0x75}));
  EXPECT_EQ(get_line_root(), nullptr);
  EXPECT_EQ(line_addresses(),
            (std::vector<std::uint32_t>{0x05, 0x10, 0x20, 0x30, 0x35, 0x40, 0x50, 0x60, 0x70, 0x75}));

  ASSERT_NO_FATAL_FAILURE(put_symbol("m", 1));
  build_symbol_tree();
  ASSERT_NO_FATAL_FAILURE(put_symbol("a", 2));
  // The first "m" was the root of a tree, and the new one must still find it by name. Both have
  // the same scope size, so the later one goes behind it in the chain.
  ASSERT_NO_FATAL_FAILURE(put_symbol("m", 3));
  ASSERT_EQ(get_symbol_root(), nullptr);
  const debug_symbol_record* head = get_symbol_list_head();
  ASSERT_NE(head, nullptr);
  EXPECT_EQ(head->name, "a");
  ASSERT_NE(head->higher, nullptr);
  ASSERT_NE(head->higher->same_name_next, nullptr) << "the second m joined the chain of the first";
  EXPECT_EQ(head->higher->same_name_next->address, 3);
}

// With nothing stored, building is allowed and leaves each root null, so a caller need not check
// for records first.
TEST_F(StoreTrees, AnEmptyListBuildsNoTree) {
  build_line_tree();
  build_symbol_tree();
  build_address_tree();
  EXPECT_EQ(get_line_root(), nullptr);
  EXPECT_EQ(get_symbol_root(), nullptr);
  EXPECT_EQ(get_address_root(), nullptr);
}

}  // namespace
}  // namespace kv::dbinfo

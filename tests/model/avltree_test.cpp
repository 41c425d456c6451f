/*
 * Runs the tree beside a std::set holding the same keys and compares the two after random and
 * sequential changes. One helper walks the child links to verify key order and balance, and the
 * other follows the next and previous links in both directions. Nodes taken out by DeleteNode
 * belong to the caller, which is why the tests delete what it returns.
 */
#include "model/avltree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

namespace rz {
namespace {

// Height of a subtree, checking order and balance factors on the way.
int CheckedHeight(const TAVLNode* p, int64_t lo, int64_t hi) {
  if (!p) return 0;
  // The bounds are strict, so a duplicate key fails too, and 64-bit, so that even the smallest and
  // largest int32 keys fit between them.
  EXPECT_GT(p->FKey, lo);
  EXPECT_LT(p->FKey, hi);
  const int l = CheckedHeight(p->FLeft, lo, p->FKey);
  const int r = CheckedHeight(p->FRight, p->FKey, hi);
  EXPECT_EQ(p->FBal, l - r) << "key " << p->FKey;
  EXPECT_LE(std::abs(l - r), 1);
  return std::max(l, r) + 1;
}

void ExpectMatches(const TAVLTree& t, const std::set<int32_t>& model) {
  CheckedHeight(t.GetRoot(), INT64_MIN, INT64_MAX);
  // A failed ASSERT leaves only this helper; the calling test goes on.
  ASSERT_EQ(t.NodeCount(), static_cast<int32_t>(model.size()));
  std::vector<int32_t> forward, backward;
  for (const TAVLNode* n = t.GetFirstNode(); n; n = n->FNext) forward.push_back(n->FKey);
  for (const TAVLNode* n = t.GetLastNode(); n; n = n->FPrev) backward.push_back(n->FKey);
  std::reverse(backward.begin(), backward.end());
  EXPECT_EQ(forward, std::vector<int32_t>(model.begin(), model.end()));
  EXPECT_EQ(backward, forward);
}

TEST(TAVLTree, RandomInsertsAndDeletesKeepOrderBalanceAndThreads) {
  TAVLTree t;
  std::set<int32_t> model;
  // The fixed seed repeats the same keys on each run. With 2000 possible keys over 20000 steps,
  // many inserts hit a present key and many deletes miss.
  std::mt19937 rng(1);
  for (int step = 0; step < 20000; ++step) {
    const auto key = static_cast<int32_t>(rng() % 2000);
    if (rng() % 2) {
      TAVLNode* n = t.GetOrCreateNode(key);
      ASSERT_EQ(n->FKey, key);
      model.insert(key);
    } else {
      TAVLNode* n = t.DeleteNode(key);
      ASSERT_EQ(n != nullptr, model.erase(key) == 1);
      if (n) {
        // The detached node must not keep links into the tree it has left.
        EXPECT_EQ(n->FLeft, nullptr);
        EXPECT_EQ(n->FRight, nullptr);
        delete n;
      }
    }
    if (step % 1000 == 0) ExpectMatches(t, model);
  }
  ExpectMatches(t, model);
  for (int32_t probe = -1; probe <= 2001; probe += 7) {
    auto ge = model.lower_bound(probe);
    auto gt = model.upper_bound(probe);
    const TAVLNode* nge = t.GetNodeGE(probe);
    const TAVLNode* ngt = t.GetNodeNext(probe);
    // -99 stands for no node, as the keys are never negative. GE and Next match lower_bound and
    // upper_bound; LE and Prev are the elements just before upper_bound and lower_bound.
    EXPECT_EQ(nge ? nge->FKey : -99, ge == model.end() ? -99 : *ge);
    EXPECT_EQ(ngt ? ngt->FKey : -99, gt == model.end() ? -99 : *gt);
    auto le = model.upper_bound(probe);
    const TAVLNode* nle = t.GetNodeLE(probe);
    EXPECT_EQ(nle ? nle->FKey : -99, le == model.begin() ? -99 : *std::prev(le));
    auto lt = model.lower_bound(probe);
    const TAVLNode* nlt = t.GetNodePrev(probe);
    EXPECT_EQ(nlt ? nlt->FKey : -99, lt == model.begin() ? -99 : *std::prev(lt));
    EXPECT_EQ(t.NodeExists(probe), model.count(probe) == 1);
    EXPECT_EQ(t.GetNode(probe) != nullptr, model.count(probe) == 1);
  }
}

TEST(TAVLTree, SequentialKeysStayBalanced) {
  TAVLTree t;
  std::set<int32_t> model;
  for (int32_t k = 0; k < 4096; ++k) t.GetOrCreateNode(k), model.insert(k);
  ExpectMatches(t, model);
  // Twelve levels hold at most 4095 nodes, so 13 is the least possible height for 4096 keys.
  EXPECT_LE(CheckedHeight(t.GetRoot(), INT64_MIN, INT64_MAX), 13);
  for (int32_t k = 0; k < 4096; k += 2) delete t.DeleteNode(k), model.erase(k);
  ExpectMatches(t, model);
}

TEST(TAVLTree, NearestKeysAtTheEnds) {
  TAVLTree t;
  for (int32_t k : {10, 20, 30}) t.GetOrCreateNode(k);
  EXPECT_EQ(t.GetNodeGE(31), nullptr);
  EXPECT_EQ(t.GetNodePrev(10), nullptr);
  EXPECT_EQ(t.GetNodeNext(30), nullptr);
  EXPECT_EQ(t.GetNodeLE(9), nullptr);
  EXPECT_EQ(t.GetNodeGE(11)->FKey, 20);
  EXPECT_EQ(t.GetNodeLE(29)->FKey, 20);
  EXPECT_EQ(t.DeleteNode(99), nullptr);
}

TEST(TAVLTree, LeftHeavyRootIsReplacedByItsPredecessor) {
  TAVLTree t;
  for (int32_t k : {50, 30, 70, 20, 40, 80, 10, 35}) t.GetOrCreateNode(k);
  // the root's left side is taller after adding 10 and 35 under it
  ASSERT_EQ(t.GetRoot()->FKey, 50);
  ASSERT_EQ(t.GetRoot()->FBal, 1);
  // The largest key on the left is 40, which moves up to the root; its own left child 35 has to
  // take its old place.
  delete t.DeleteNode(50);
  EXPECT_EQ(t.GetRoot()->FKey, 40);
  std::set<int32_t> model{30, 70, 20, 40, 80, 10, 35};
  ExpectMatches(t, model);
}

TEST(TAVLTree, CacheFollowsLookupsAndForgetsDeletedNodes) {
  TAVLTree t;
  TAVLNode* a = t.GetOrCreateNode(5);
  EXPECT_EQ(t.GetNode(5), a);
  EXPECT_EQ(t.GetNode(6), nullptr);
  EXPECT_EQ(t.GetNode(5), a);
  // The caller frees this node, so a pointer remembered from the lookup above must be dropped or
  // the next GetNode would return freed memory.
  delete t.DeleteNode(5);
  EXPECT_EQ(t.GetNode(5), nullptr);
  TAVLNode* b = t.GetOrCreateNode(5);
  EXPECT_EQ(t.GetNode(5), b);
}

struct CountingTree : TAVLTree {
  // Clear has to run here: once the base destructor is reached, virtual calls no longer arrive at
  // this NodeFree.
  ~CountingTree() override { Clear(); }
  int created = 0, deleted = 0, freed = 0;

 protected:
  void NodeCreated(TAVLNode*) override { ++created; }
  void NodeDeleted(TAVLNode*) override { ++deleted; }
  void NodeFree(TAVLNode* n) override {
    ++freed;
    delete n;
  }
};

TEST(TAVLTree, HooksRunOncePerNode) {
  CountingTree t;
  t.GetOrCreateNode(1);
  t.GetOrCreateNode(1);
  t.GetOrCreateNode(2);
  t.GetOrCreateNode(3);
  delete t.DeleteNode(2);
  EXPECT_EQ(t.created, 3);
  EXPECT_EQ(t.deleted, 1);
  t.Clear();
  // Only nodes 1 and 3 are freed by the tree. Node 2 left through DeleteNode, which calls
  // NodeDeleted but not NodeFree.
  EXPECT_EQ(t.freed, 2);
  EXPECT_EQ(t.NodeCount(), 0);
  EXPECT_EQ(t.GetFirstNode(), nullptr);
}

}  // namespace
}  // namespace rz

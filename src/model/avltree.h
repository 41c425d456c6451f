// TAVLTree: a balanced binary search tree of Integer keys (AVL rotations,
// balance = left height - right height), with a one-entry lookup cache and
// the nodes threaded in key order, so walking to the next or previous node
// costs no search.
#pragma once

#include <cstdint>

namespace rz {

struct TAVLNode {
  explicit TAVLNode(int32_t AKey) : FKey(AKey) {}
  int32_t FKey;
  int8_t FBal = 0;
  TAVLNode* FRight = nullptr;
  TAVLNode* FLeft = nullptr;
  TAVLNode* FPrev = nullptr;  // node of the next smaller key
  TAVLNode* FNext = nullptr;  // node of the next greater key
};

class TAVLTree {
 public:
  TAVLTree() = default;
  TAVLTree(const TAVLTree&) = delete;
  TAVLTree& operator=(const TAVLTree&) = delete;
  // Frees the remaining nodes as plain TAVLNodes: a tree of derived nodes
  // calls Clear in its own destructor.
  virtual ~TAVLTree();

  // The node of AKey or nullptr; a hit becomes the cached node.
  TAVLNode* GetNode(int32_t AKey);
  TAVLNode* GetNodeGE(int32_t AKey) const;    // smallest key >= AKey
  TAVLNode* GetNodeLE(int32_t AKey) const;    // greatest key <= AKey
  TAVLNode* GetNodeNext(int32_t AKey) const;  // smallest key > AKey
  TAVLNode* GetNodePrev(int32_t AKey) const;  // greatest key < AKey
  TAVLNode* GetRoot() const noexcept { return FRoot; }
  TAVLNode* GetFirstNode() const noexcept { return FFirst; }
  TAVLNode* GetLastNode() const noexcept { return FLast; }
  // The node of AKey, made by NodeCreate and linked in when missing.
  TAVLNode* GetOrCreateNode(int32_t AKey);
  bool NodeExists(int32_t AKey) const;
  // Unlinks the node of AKey and hands it to the caller (children and
  // threads cleared), nullptr when there is none.
  TAVLNode* DeleteNode(int32_t AKey);
  int32_t NodeCount() const noexcept { return FNodeCount; }
  // Frees every node through NodeFree.
  void Clear();

 protected:
  virtual TAVLNode* NodeCreate(int32_t AKey) { return new TAVLNode(AKey); }
  virtual void NodeCreated(TAVLNode*) {}
  virtual void NodeDeleted(TAVLNode*) {}
  virtual void NodeFree(TAVLNode* ANode) { delete ANode; }
  // Empties the tree without freeing its nodes, for nodes that go with
  // memory the tree's owner releases.
  void Abandon() noexcept;
  TAVLNode* CachedNode() const noexcept { return FCurNode; }
  // Makes ANode (a node of this tree) the cached one without a search.
  void CacheNode(TAVLNode* ANode) noexcept {
    FCurNode = ANode;
    FCurKey = ANode->FKey;
  }

 private:
  TAVLNode* Insert(TAVLNode*& p, int32_t key, bool& grown, TAVLNode* pred);
  TAVLNode* Remove(TAVLNode*& p, int32_t key, bool& shrunk);
  TAVLNode* RemoveExtreme(TAVLNode*& p, bool leftmost, bool& shrunk);
  void FreeSubtree(TAVLNode* p);
  void Thread(TAVLNode* node, TAVLNode* pred);
  void Unthread(TAVLNode* node);

  int32_t FCurKey = -1;
  TAVLNode* FCurNode = nullptr;
  int32_t FNodeCount = 0;
  TAVLNode* FRoot = nullptr;
  TAVLNode* FFirst = nullptr;
  TAVLNode* FLast = nullptr;
};

}  // namespace rz

#include "model/avltree.h"

namespace rz {

namespace {

TAVLNode*& Child(TAVLNode* p, bool left) { return left ? p->FLeft : p->FRight; }

// Single or double rotation of a subtree whose left (leftHeavy) or right side
// is two levels taller. Returns whether the subtree's height is unchanged
// (only possible after a deletion, when the taller child was balanced).
bool Rotate(TAVLNode*& p, bool leftHeavy) {
  const int8_t s = leftHeavy ? 1 : -1;
  TAVLNode* c = Child(p, leftHeavy);
  if (c->FBal * s >= 0) {
    Child(p, leftHeavy) = Child(c, !leftHeavy);
    Child(c, !leftHeavy) = p;
    const bool same = c->FBal == 0;
    p->FBal = same ? s : 0;
    c->FBal = static_cast<int8_t>(same ? -s : 0);
    p = c;
    return same;
  }
  TAVLNode* g = Child(c, !leftHeavy);
  Child(c, !leftHeavy) = Child(g, leftHeavy);
  Child(g, leftHeavy) = c;
  Child(p, leftHeavy) = Child(g, !leftHeavy);
  Child(g, !leftHeavy) = p;
  p->FBal = static_cast<int8_t>(g->FBal == s ? -s : 0);
  c->FBal = g->FBal == -s ? s : 0;
  g->FBal = 0;
  p = g;
  return false;
}

// The left (leftSide) or right subtree of p grew by one level; grown tells
// whether p's own height grew.
void LeftOrRightGrew(TAVLNode*& p, bool leftSide, bool& grown) {
  const int8_t side = leftSide ? 1 : -1;
  if (p->FBal == -side) {
    p->FBal = 0;
    grown = false;
  } else if (p->FBal == 0) {
    p->FBal = side;
  } else {
    Rotate(p, leftSide);
    grown = false;
  }
}

// The left (leftSide) or right subtree of p shrank by one level; shrunk tells
// whether p's own height shrank.
void LeftOrRightShrank(TAVLNode*& p, bool leftSide, bool& shrunk) {
  const int8_t side = leftSide ? 1 : -1;
  if (p->FBal == side) {
    p->FBal = 0;
  } else if (p->FBal == 0) {
    p->FBal = static_cast<int8_t>(-side);
    shrunk = false;
  } else {
    shrunk = !Rotate(p, !leftSide);
  }
}

}  // namespace

TAVLTree::~TAVLTree() { Clear(); }

void TAVLTree::FreeSubtree(TAVLNode* p) {
  while (p) {
    FreeSubtree(p->FLeft);
    TAVLNode* right = p->FRight;
    NodeFree(p);
    p = right;
  }
}

void TAVLTree::Clear() {
  TAVLNode* root = FRoot;
  Abandon();
  FreeSubtree(root);
}

void TAVLTree::Abandon() noexcept {
  FRoot = FFirst = FLast = FCurNode = nullptr;
  FCurKey = -1;
  FNodeCount = 0;
}

TAVLNode* TAVLTree::GetNode(int32_t AKey) {
  if (FCurNode && AKey == FCurKey) return FCurNode;
  // Keys outside the first and last need no search (appending in order).
  if (!FRoot || AKey > FLast->FKey || AKey < FFirst->FKey) return nullptr;
  TAVLNode* p = FRoot;
  while (p && p->FKey != AKey) p = AKey < p->FKey ? p->FLeft : p->FRight;
  if (p) FCurKey = AKey, FCurNode = p;
  return p;
}

bool TAVLTree::NodeExists(int32_t AKey) const {
  TAVLNode* p = FRoot;
  while (p && p->FKey != AKey) p = AKey < p->FKey ? p->FLeft : p->FRight;
  return p != nullptr;
}

TAVLNode* TAVLTree::GetNodeGE(int32_t AKey) const {
  TAVLNode* best = nullptr;
  for (TAVLNode* p = FRoot; p;) {
    if (p->FKey == AKey) return p;
    if (p->FKey > AKey) {
      best = p;
      p = p->FLeft;
    } else {
      p = p->FRight;
    }
  }
  return best;
}

// The greatest key <= AKey is AKey itself or the predecessor of the smallest
// key above it.
TAVLNode* TAVLTree::GetNodeLE(int32_t AKey) const {
  TAVLNode* ge = GetNodeGE(AKey);
  if (ge && ge->FKey == AKey) return ge;
  return ge ? ge->FPrev : FLast;
}

TAVLNode* TAVLTree::GetNodeNext(int32_t AKey) const {
  if (AKey == INT32_MAX) return nullptr;
  return GetNodeGE(AKey + 1);
}

TAVLNode* TAVLTree::GetNodePrev(int32_t AKey) const {
  if (AKey == INT32_MIN) return nullptr;
  return GetNodeLE(AKey - 1);
}

void TAVLTree::Thread(TAVLNode* node, TAVLNode* pred) {
  node->FPrev = pred;
  node->FNext = pred ? pred->FNext : FFirst;
  (node->FPrev ? node->FPrev->FNext : FFirst) = node;
  (node->FNext ? node->FNext->FPrev : FLast) = node;
}

void TAVLTree::Unthread(TAVLNode* node) {
  (node->FPrev ? node->FPrev->FNext : FFirst) = node->FNext;
  (node->FNext ? node->FNext->FPrev : FLast) = node->FPrev;
  node->FPrev = node->FNext = nullptr;
}

// Descends to the key's place; pred is the last node left behind by a step to
// the right, i.e. the predecessor of a new key.
TAVLNode* TAVLTree::Insert(TAVLNode*& p, int32_t key, bool& grown, TAVLNode* pred) {
  if (!p) {
    p = NodeCreate(key);
    Thread(p, pred);
    ++FNodeCount;
    grown = true;
    return p;
  }
  if (key == p->FKey) {
    grown = false;
    return p;
  }
  const bool left = key < p->FKey;
  TAVLNode* node = left ? Insert(p->FLeft, key, grown, pred) : Insert(p->FRight, key, grown, p);
  if (grown) LeftOrRightGrew(p, left, grown);
  return node;
}

TAVLNode* TAVLTree::GetOrCreateNode(int32_t AKey) {
  if (FCurNode && AKey == FCurKey) return FCurNode;
  const int32_t before = FNodeCount;
  bool grown = false;
  TAVLNode* node = Insert(FRoot, AKey, grown, nullptr);
  FCurKey = AKey;
  FCurNode = node;
  if (FNodeCount != before) NodeCreated(node);
  return node;
}

TAVLNode* TAVLTree::RemoveExtreme(TAVLNode*& p, bool leftmost, bool& shrunk) {
  TAVLNode*& next = leftmost ? p->FLeft : p->FRight;
  if (next) {
    TAVLNode* node = RemoveExtreme(next, leftmost, shrunk);
    if (shrunk) LeftOrRightShrank(p, leftmost, shrunk);
    return node;
  }
  TAVLNode* node = p;
  p = leftmost ? p->FRight : p->FLeft;
  shrunk = true;
  return node;
}

TAVLNode* TAVLTree::Remove(TAVLNode*& p, int32_t key, bool& shrunk) {
  if (!p) {
    shrunk = false;
    return nullptr;
  }
  if (key != p->FKey) {
    const bool left = key < p->FKey;
    TAVLNode* node = Remove(left ? p->FLeft : p->FRight, key, shrunk);
    if (shrunk) LeftOrRightShrank(p, left, shrunk);
    return node;
  }
  TAVLNode* node = p;
  if (!node->FLeft || !node->FRight) {
    p = node->FLeft ? node->FLeft : node->FRight;
    shrunk = true;
    return node;
  }
  // Two children: the in-order predecessor replaces a left-heavy node, the
  // successor any other.
  const bool fromLeft = node->FBal == 1;
  TAVLNode* repl = RemoveExtreme(fromLeft ? node->FLeft : node->FRight, !fromLeft, shrunk);
  repl->FLeft = node->FLeft;
  repl->FRight = node->FRight;
  repl->FBal = node->FBal;
  p = repl;
  if (shrunk) LeftOrRightShrank(p, fromLeft, shrunk);
  return node;
}

TAVLNode* TAVLTree::DeleteNode(int32_t AKey) {
  bool shrunk = false;
  TAVLNode* node = Remove(FRoot, AKey, shrunk);
  if (!node) return nullptr;
  --FNodeCount;
  if (FCurNode == node) {
    FCurNode = nullptr;
    FCurKey = -1;
  }
  Unthread(node);
  node->FLeft = node->FRight = nullptr;
  NodeDeleted(node);
  return node;
}

}  // namespace rz

/*
 * Checks that copying a TXLSRef adds to the object's count, moving does not, and the last
 * reference destroys the object.
 */
#include "model/xlsobject.h"

#include <gtest/gtest.h>

namespace rz {
namespace {

// The flag lives outside the object so that it can be read after destruction.
struct Probe : TXLSObject {
  explicit Probe(bool* freed) : FFreed(freed) {}
  ~Probe() override { *FFreed = true; }
  bool* FFreed;
};

TEST(TXLSRefCounting, FreesWithLastReferenceOnly) {
  bool freed = false;
  TXLSRef<Probe> a = MakeXLS<Probe>(&freed);
  {
    TXLSRef<TXLSObject> b = a;
    EXPECT_EQ(a->RefCount(), 2);
  }
  EXPECT_FALSE(freed);
  TXLSRef<Probe> moved = std::move(a);
  EXPECT_FALSE(a);
  EXPECT_EQ(moved->RefCount(), 1);
  moved = nullptr;
  EXPECT_TRUE(freed);
}

}  // namespace
}  // namespace rz

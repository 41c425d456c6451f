/*
 * Checks how references move and how syntax trees are owned. A formula is compiled, copied through
 * one of two GetCopy forms, and rendered again, so the expected result can be read as text. The
 * short form moves a formula to another cell; the long form adapts it to inserted or deleted rows
 * and columns. Further tests work directly on range items, tree nodes and the function tables.
 */
#include <gtest/gtest.h>

#include "fakebook.h"
#include "formula/xlsextbook.h"

namespace rz::test {
namespace {

class TreeMoves : public ::testing::Test {
 protected:
  std::string Copied(const WideString& Text, int32_t Rows, int32_t Cols) {
    auto f = Book.Calc.GetCompiledFormula(Text, 0);
    EXPECT_NE(f, nullptr);
    return f ? WideToUtf8(Book.Calc.GetUnCompiledFormula(*f->GetCopy(Rows, Cols), 0, 0)) : "";
  }
  std::string Shifted(const WideString& Text, int32_t Row1, int32_t Col1, int32_t Row2, int32_t Col2, int32_t RowDelta,
                      int32_t ColDelta) {
    auto f = Book.Calc.GetCompiledFormula(Text, 0);
    EXPECT_NE(f, nullptr);
    if (!f) return "";
    auto moved = f->GetCopy(Row1, Col1, Row2, Col2, RowDelta, ColDelta);
    return WideToUtf8(Book.Calc.GetUnCompiledFormula(*moved, 0, 0));
  }
  TFakeBook Book{{u"Sheet1"}};
};

TEST_F(TreeMoves, CopyMovesRelativeCoordinatesOnly) {
  EXPECT_EQ(Copied(u"A1+$B$2", 1, 1), "=B2+$B$2");
  // A5 moves down 10 rows to A15 while the row of A$1 stays, and the corners are kept in ascending
  // order. In the next case $A3 and E$2 would be out of order, so the rows change places and each
  // takes its $ along.
  EXPECT_EQ(Copied(u"A5:A$1", 10, 0), "=A$1:A15");
  EXPECT_EQ(Copied(u"SUM($A1:B$2)", 2, 3), "=SUM($A$2:E3)");  // rows exchanged with their flags
  EXPECT_EQ(Copied(u"A:A", 5, 1), "=B:B");
}

TEST_F(TreeMoves, CopyIsIndependentOfItsSource) {
  auto f = Book.Calc.GetCompiledFormula(u"A1+B1*2", 0);
  auto copy = f->GetCopy(1, 0);
  f.reset();
  EXPECT_EQ(WideToUtf8(Book.Calc.GetUnCompiledFormula(*copy, 0, 0)), "=A2+B2*2");
  // The copied root must not point to a parent, and its children must point to the copy: the
  // source is already destroyed.
  EXPECT_EQ(copy->FTree->FParent, nullptr);
  EXPECT_EQ(copy->FTree->GetChild(1)->FParent, copy->FTree.get());
}

// The block is given by 0-based corners, both included, and the deltas say how far it moves;
// negative deltas are deletions.
struct TShiftCase {
  const char16_t* Text;
  int32_t Row1, Col1, Row2, Col2, RowDelta, ColDelta;
  const char* Expected;
};

TEST_F(TreeMoves, InsertAndDeleteShiftReferences) {
  // Unlike copying, shifting moves absolute references too: $C$1 becomes $D$1. Results are held at
  // the block's start: A5 is row 4, 4-3 = 1 lies above row 3, so it becomes A4. An area pushed
  // wholly off the grid gives #REF!, one pushed partly off is cut at the last row.
  const TShiftCase cases[] = {
      // rows 4 to 6 (0-based 3 to 5) deleted across all columns
      {u"A5", 3, 0, XLSMaxRow, XLSMaxCol, -3, 0, "=A4"},
      {u"A11", 3, 0, XLSMaxRow, XLSMaxCol, -3, 0, "=A8"},
      {u"A:A", 3, 0, XLSMaxRow, XLSMaxCol, -3, 0, "=A:A"},
      {u"A2", 3, 0, XLSMaxRow, XLSMaxCol, -3, 0, "=A2"},
      // two rows inserted before row 3
      {u"SUM(A1:A10)", 2, 0, XLSMaxRow, XLSMaxCol, 2, 0, "=SUM(A1:A12)"},
      {u"A1048575:A1048576", 2, 0, XLSMaxRow, XLSMaxCol, 5, 0, "=#REF!"},
      {u"A3:A1048570", 2, 0, XLSMaxRow, XLSMaxCol, 100, 0, "=A103:A1048576"},
      // an area whose corners meet becomes a cell
      {u"A2:A3", 1, 0, XLSMaxRow, XLSMaxCol, -1, 0, "=A2"},
      // columns: one inserted before B
      {u"B1+$C$1", 0, 1, XLSMaxRow, XLSMaxCol, 0, 1, "=C1+$D$1"},
      {u"1:1", 0, 0, XLSMaxRow, XLSMaxCol, 0, 1, "=1:1"},
      // a block that does not span the reference's columns moves nothing
      {u"A10:C10", 2, 1, XLSMaxRow, 1, 3, 0, "=A10:C10"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Shifted(c.Text, c.Row1, c.Col1, c.Row2, c.Col2, c.RowDelta, c.ColDelta), c.Expected)
        << WideToUtf8(c.Text);
}

TEST(RangeItem, OffsetsResolveForTheOwningCellAndWrapAroundTheFileGrid) {
  TXLSRangeItem r;
  r.FRelative = true;
  r.FFirstRow = r.FLastRow = -1;
  r.FFirstCol = r.FLastCol = -1;
  // For the cell at row 10, column 0 the row is 10-1 = 9, and column 0-1 wraps to 255 on a grid of
  // 256.
  auto at = r.ResolvedAt(10, 0, 65536, 256);
  EXPECT_FALSE(at->FRelative);
  EXPECT_EQ(at->FFirstRow, 9);
  EXPECT_EQ(at->FFirstCol, 255);
  // Whatever their names suggest, these flags set to true keep the row as a position: 7 stays 7
  // for the cell in row 10.
  r.FFirstRowRel = r.FLastRowRel = true;
  r.FFirstRow = r.FLastRow = 7;
  EXPECT_EQ(r.ResolvedAt(10, 3, 65536, 256)->FFirstRow, 7);
}

TEST(SyntaxItem, DeepTreesAreFreedWithoutRecursion) {
  auto root = std::make_unique<TXLSSyntaxItem>();
  // A plain pointer to the newest node is kept because AddChild takes the ownership. Freeing
  // 300000 nested nodes by recursive destructors could exhaust the stack.
  TXLSSyntaxItem* tip = root.get();
  for (int i = 0; i < 300000; ++i) {
    auto child = std::make_unique<TXLSSyntaxItem>();
    child->FItemType = stNegation;
    TXLSSyntaxItem* next = child.get();
    tip->AddChild(std::move(child));
    tip = next;
  }
  EXPECT_EQ(root->Depth(), 300001);
  root.reset();
}

TEST(SyntaxItem, ChildrenAreOneBasedAndPushedToTheFront) {
  TXLSSyntaxItem n;
  for (int v : {1, 2}) {
    auto c = std::make_unique<TXLSSyntaxItem>();
    c->FIntValue = v;
    n.AddChild(std::move(c));
  }
  auto first = std::make_unique<TXLSSyntaxItem>();
  first->FIntValue = 0;
  n.PushChild(std::move(first));
  ASSERT_EQ(n.ChildCount(), 3);
  EXPECT_EQ(n.GetChild(1)->FIntValue, 0);
  EXPECT_EQ(n.GetChild(3)->FIntValue, 2);
  EXPECT_EQ(n.GetChild(0), nullptr);
  EXPECT_EQ(n.GetChild(4), nullptr);
  EXPECT_EQ(n.GetChild(2)->FParent, &n);
}

TEST(FunctionTable, BuiltInAndAddinTables) {
  THashFunc t;
  t.FillBuiltIn();
  EXPECT_EQ(t.Count(), 234);
  // -2 means that the number is not in the table and -1 that the argument count varies, as for
  // SUM; otherwise it is the fixed count.
  EXPECT_EQ(t.GetArgsCnt(255), -2);
  EXPECT_EQ(t.GetName(255), u"");
  EXPECT_EQ(t.GetName(261), u"ERROR.TYPE");
  EXPECT_EQ(t.GetArgsCnt(27), 2);
  EXPECT_EQ(t.GetArgsCnt(4), -1);
  const THashFuncEntry* iff = t.GetValue(u"IF");
  ASSERT_NE(iff, nullptr);
  EXPECT_EQ(iff->GetArgClass(1), ocValue);
  EXPECT_EQ(iff->GetArgClass(2), ocReference);
  EXPECT_EQ(iff->GetArgClass(4), ocValue);
  EXPECT_EQ(iff->FRetClass, ocReference);
  EXPECT_EQ(t.GetValue(u"OFFSET")->FVol, 1);
  EXPECT_EQ(t.GetValue(u"SUM")->FVol, 0);
  // This lookup needs upper case, while the add-in book below also finds yield.
  EXPECT_EQ(t.GetValue(u"sum"), nullptr);

  auto addin = CreateAddonFuncsBook();
  EXPECT_EQ(addin->FFuncs.Count(), 93);
  EXPECT_EQ(addin->GetFunctionEntry(u"yield")->FPtg, 90);
  EXPECT_EQ(addin->GetFunctionEntry(u"RANDBETWEEN")->FVol, 1);
  EXPECT_EQ(addin->GetFunctionEntry(u"GCD")->FClass, ocReference);
  EXPECT_EQ(addin->GetFunctionEntry(u"XNPV")->GetArgClass(2), ocReference);
  EXPECT_EQ(addin->GetFunctionEntry(u"EDATE")->FArgsCnt, 2);
}

}  // namespace
}  // namespace rz::test

/*
 * Checks what a cell stores for the kinds of value it is given, what it reads back, and what it
 * owns meanwhile. A cell holds a reference to a shared string, a compiled formula or a plain
 * number, and a format reference besides. Each overwrite, copy, move or deletion has to release or
 * pass on the old holding, so many tests look at the host's counts after acting on the cell.
 */
#include "model/xlscellref.h"

#include <gtest/gtest.h>

#include <cmath>

#include "model/xlscellheap.h"
#include "testcellhost.h"

namespace rz {
namespace {

// The members depend on each other in this order: the heap needs the host, and the test cell at
// row 2, column 3 (D3) comes from the heap.
class CellValueTest : public ::testing::Test {
 protected:
  TTestCellHost host;
  TXLSCellHeap heap{host};
  TXLSCellRef* cell = heap.GetOrCreateValue(2, 3);
  // The heap is constructed from the host, so the host can be pointed back at it no earlier than
  // here.
  void SetUp() override { host.FHeap = &heap; }
};

TEST_F(CellValueTest, VariantKindsGiveTheirValueTypes) {
  struct Case {
    Variant in;
    TXLSValueType type;
    double number;
  } cases[] = {
      {Variant(), xlEmpty, 0},
      {Variant::Null(), xlEmpty, 0},
      {Variant(int32_t{42}), xlDoubleNumber, 42},
      {Variant(int64_t{-7}), xlDoubleNumber, -7},
      {Variant(2.5f), xlDoubleNumber, 2.5},
      {Variant::OfInteger(varByte, 200), xlDoubleNumber, 200},
      {Variant::OfInteger(varUInt64, 5), xlDoubleNumber, 5},
      {Variant::FromCurrency(12345), xlDoubleNumber, 1.2345},
      {Variant(true), xlBoolean, 1},
      {Variant(false), xlBoolean, 0},
      {Variant::FromDate(2), xlDateTime, 1},    // 1 January 1900
      {Variant::FromDate(61), xlDateTime, 61},  // 1 March 1900
      {Variant::FromDate(45000.25), xlDateTime, 45000.25},
  };
  for (const Case& c : cases) {
    // One cell takes the cases in turn, so each kind also overwrites the one before it. Dates are
    // stored as serials: datetime 2 becomes 1, while 61 and later stay as they are. The currency
    // value counts ten-thousandths, so 12345 reads 1.2345.
    cell->SetValue(host, c.in);
    EXPECT_EQ(cell->GetValueType(), c.type) << WideToUtf8(c.in.AsString());
    if (c.type != xlEmpty) {
      EXPECT_DOUBLE_EQ(cell->GetDoubleValue(), c.number) << WideToUtf8(c.in.AsString());
    }
  }
}

TEST_F(CellValueTest, ValuesReadBackAsTheyWereGiven) {
  // Dates before 61 are stored a day lower and must be shifted back on reading: 59.5 is kept as
  // 58.5 and returned as 59.5.
  const Variant values[] = {Variant(3.25), Variant(u"text"), Variant(true), Variant(false), Variant::FromDate(2),
                            Variant::FromDate(59.5), Variant::FromDate(61), Variant::FromDate(40000.5)};
  for (const Variant& v : values) {
    cell->SetValue(host, v);
    Variant back;
    // 1 is the result for a value read without error.
    ASSERT_EQ(cell->GetCellValue(host, back), 1);
    EXPECT_EQ(back.VarType(), v.VarType() == varUString ? varUString : v.VarType()) << WideToUtf8(v.AsString());
    EXPECT_EQ(back.AsString(), v.AsString());
  }
  cell->SetValue(host, Variant());
  EXPECT_TRUE(cell->GetValue(host).IsNull());
  EXPECT_TRUE(cell->GetFormula(host).IsNull());
}

// One leading apostrophe is removed and makes the rest literal, so '=1+2 is text and not a
// formula, and ''x keeps its second apostrophe. A lone apostrophe stores an empty text, whereas an
// empty input empties the cell.
TEST_F(CellValueTest, TextRules) {
  struct Case {
    const char16_t* in;
    TXLSValueType type;
    const char16_t* stored;
  } cases[] = {
      {u"plain", xlString, u"plain"},
      {u"'=1+2", xlString, u"=1+2"},
      {u"'", xlString, u""},
      {u"''x", xlString, u"'x"},
      {u"", xlEmpty, u""},
      {u"=1+", xlString, u"=1+"},  // does not compile: kept whole as text
  };
  for (const Case& c : cases) {
    cell->SetValue(host, Variant(c.in));
    EXPECT_EQ(cell->GetValueType(), c.type) << WideToUtf8(c.in);
    if (c.type == xlString) {
      EXPECT_EQ(cell->GetValue(host).AsString(), c.stored) << WideToUtf8(c.in);
    }
  }
  EXPECT_TRUE(host.FWrapped.empty());
  cell->SetValue(host, Variant(u"two\nlines"));
  // A line feed in the text registers the cell's position for wrapping; the texts before it had
  // none.
  EXPECT_EQ(host.FWrapped.count({2, 3}), 1u);
}

// The setters without a variant store what SetValue stores for a number and
// for a text behind an apostrophe, line feed and merged areas included.
TEST_F(CellValueTest, NumberAndLiteralTextSettersMatchSetValue) {
  TXLSCellRef* twin = heap.GetOrCreateValue(5, 3);
  // The cells are in different rows, so wrapping is looked up under each one's own position.
  auto same = [&](const std::string& what) {
    EXPECT_EQ(cell->GetValueType(), twin->GetValueType()) << what;
    EXPECT_EQ(cell->GetValue(host).AsString(), twin->GetValue(host).AsString()) << what;
    EXPECT_EQ(host.FWrapped.count({2, 3}), host.FWrapped.count({5, 3})) << what;
  };
  for (const char16_t* text : {u"plain", u"=1+2", u"'x", u"", u"two\nlines"}) {
    const int32_t slot = cell->SetLiteralText(host, text);
    // The added apostrophe makes SetValue take the text literally. For 'x the input is ''x, of
    // which one apostrophe is removed.
    twin->SetValue(host, Variant(u"'" + WideString(text)));
    EXPECT_EQ(slot, cell->GetStringIndex());
    same(WideToUtf8(text));
  }
  // Both cells end on the same text, so its slot is shared and counted twice.
  EXPECT_EQ(host.FStrings.GetRefCount(cell->GetStringIndex()), 2);
  // NaN and infinity are not kept, so after them both cells must still agree on the earlier
  // number.
  for (double number : {2.5, std::nan(""), HUGE_VAL, -0.0}) {
    cell->SetNumber(host, number);
    twin->SetValue(host, Variant(number));
    same(std::to_string(number));
  }
  cell->SetLiteralText(host, u"t");
  cell->SetNumber(host, std::nan(""));
  EXPECT_EQ(cell->GetValueType(), xlEmpty) << "a text is released even by a number that is not kept";
  EXPECT_EQ(host.FStrings.TotalCount(), 0);
  // The area's head is column 2, which makes the test cell an inner one whose writes are ignored.
  ASSERT_TRUE(heap.MergeCells(2, 2, 2, 3));
  EXPECT_EQ(cell->SetLiteralText(host, u"hidden"), 0);
  cell->SetNumber(host, 4);
  EXPECT_TRUE(cell->GetValue(host).IsNull());
  // The refused text must not have entered the string table either, as no cell would be there to
  // release it.
  EXPECT_FALSE(host.FStrings.KeyExists(u"hidden"));
}

// An error value, NaN or an array cannot be stored. A number in the cell survives the attempt, but
// a text is released before the new value is looked at, which leaves the cell empty.
TEST_F(CellValueTest, OtherKindsLeaveNumbersButReleaseTexts) {
  cell->SetValue(host, Variant(5.0));
  cell->SetValue(host, Variant::FromError(2146826281));
  EXPECT_EQ(cell->GetValueType(), xlDoubleNumber);
  EXPECT_EQ(cell->GetDoubleValue(), 5.0);
  cell->SetValue(host, Variant(std::nan("")));
  EXPECT_EQ(cell->GetDoubleValue(), 5.0);
  cell->SetValue(host, Variant(u"t"));
  cell->SetValue(host, Variant::CreateArray({{0, 2}}));
  EXPECT_EQ(cell->GetValueType(), xlEmpty);
  EXPECT_FALSE(host.FStrings.KeyExists(u"t"));
}

TEST_F(CellValueTest, SharedStringCountsFollowSetOverwriteAndDelete) {
  TXLSCellRef* other = heap.GetOrCreateValue(9, 9);
  cell->SetValue(host, Variant(u"a"));
  other->SetValue(host, Variant(u"a"));
  const int32_t a = cell->GetStringIndex();
  EXPECT_EQ(other->GetStringIndex(), a);
  EXPECT_EQ(host.FStrings.GetRefCount(a), 2);
  // Taking the new string must give back the reference to the old one, which the other cell still
  // holds.
  cell->SetValue(host, Variant(u"b"));
  EXPECT_EQ(host.FStrings.GetRefCount(a), 1);
  cell->SetValue(host, Variant(u"b"));  // the same text again: still one reference
  EXPECT_EQ(host.FStrings.GetRefCount(cell->GetStringIndex()), 1);
  cell->SetValue(host, Variant(1.0));
  // -1 means that the cell holds no string, since 0 can be a valid slot.
  EXPECT_EQ(cell->GetStringIndex(), -1);
  EXPECT_FALSE(host.FStrings.KeyExists(u"b"));
  heap.DeleteValue(9, 9);
  EXPECT_EQ(host.FStrings.TotalCount(), 0);
  EXPECT_EQ(host.FStrings.UniqueCount(), 0);
}

TEST_F(CellValueTest, FormulasCompileEvaluateAndRenderBack) {
  heap.GetOrCreateValue(0, 0)->SetValue(host, Variant(4.0));
  cell->SetValue(host, Variant(u"=A1*2+1"));
  ASSERT_EQ(cell->GetValueType(), xlFormula);
  EXPECT_TRUE(cell->HasFormula());
  ASSERT_NE(cell->GetCompiledFormula(), nullptr);
  // A1 is 4, so the formula gives 4 * 2 + 1 = 9.
  EXPECT_EQ(cell->GetValue(host).AsDouble(), 9.0);
  EXPECT_EQ(cell->GetFormula(host).AsString(), u"=A1*2+1");
  // No recalculation is requested; the next read of the formula must see the changed cell by
  // itself.
  heap.GetValue(0, 0)->SetValue(host, Variant(u"text"));
  Variant v;
  EXPECT_NE(cell->GetCellValue(host, v), 1);  // #VALUE!: the evaluator's code, and Null
  EXPECT_TRUE(v.IsNull());
  EXPECT_TRUE(cell->GetValue(host).IsNull());
  cell->SetValue(host, Variant(2.0));  // the formula is freed (ASan checks)
  EXPECT_EQ(cell->GetCompiledFormula(), nullptr);
  // For a cell without a formula, GetFormula gives the plain value.
  EXPECT_EQ(cell->GetFormula(host).AsDouble(), 2.0);
}

TEST_F(CellValueTest, MovedFormulasFollowTheirReferences) {
  // A1:B1 moves down by 5 rows; B1's reference to A1 moves with the area,
  // its reference to C1 outside the area stays.
  heap.GetOrCreateValue(0, 0)->SetValue(host, Variant(4.0));
  heap.GetOrCreateValue(0, 2)->SetValue(host, Variant(1.0));
  heap.GetOrCreateValue(0, 1)->SetValue(host, Variant(u"=A1+C1"));
  // The area is passed as its first and last corner, (0, 0) to (0, 1), with a shift of 5 rows.
  // Both calls name the whole area, so that B1's reference to A1 is known to lie inside it and
  // becomes A6.
  heap.MoveCell(0, 0, 5, 0, false, 0, 0, 0, 1, 5, 0);
  heap.MoveCell(0, 1, 5, 1, false, 0, 0, 0, 1, 5, 0);
  TXLSCellRef* moved = heap.GetValue(5, 1);
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(moved->GetFormula(host).AsString(), u"=A6+C1");
  // A6 holds the moved 4 and C1 still holds 1.
  EXPECT_EQ(moved->GetValue(host).AsDouble(), 5.0);
}

TEST_F(CellValueTest, CopyValueSharesTheStringAndMovesTheFormula) {
  TXLSCellRef* src = heap.GetOrCreateValue(0, 0);
  TXLSCellRef* dst = heap.GetOrCreateValue(4, 1);
  src->SetValue(host, Variant(u"shared"));
  dst->CopyValue(host, *src);
  EXPECT_EQ(dst->GetStringIndex(), src->GetStringIndex());
  EXPECT_EQ(host.FStrings.GetRefCount(src->GetStringIndex()), 2);
  // Releasing the old value before taking the new one would drop the very string being copied, so
  // copying onto itself must be a case of its own.
  dst->CopyValue(host, *dst);  // onto itself: nothing changes
  EXPECT_EQ(host.FStrings.GetRefCount(src->GetStringIndex()), 2);
  src->SetValue(host, Variant::FromDate(45000));
  dst->CopyValue(host, *src);
  EXPECT_EQ(dst->GetValueType(), xlDateTime);
  // The source gave up its reference when it took the date, and the copy now releases the last
  // one.
  EXPECT_FALSE(host.FStrings.KeyExists(u"shared"));
  heap.GetOrCreateValue(1, 1)->SetValue(host, Variant(u"=B1+$A$1"));
  dst->CopyValue(host, *heap.GetValue(1, 1));  // three rows down
  // The copy goes from B2 to B5, so the relative B1 becomes B4 while the absolute $A$1 stays.
  EXPECT_EQ(dst->GetFormula(host).AsString(), u"=B4+$A$1");
  // Each cell frees its own compiled formula, so a shared pointer would be freed twice.
  EXPECT_NE(dst->GetCompiledFormula(), heap.GetValue(1, 1)->GetCompiledFormula());
}

TEST_F(CellValueTest, BooleanReadsTrueOnlyAbove0) {
  cell->SetValue(host, Variant(true));
  EXPECT_TRUE(cell->GetValue(host).AsBoolean());
  cell->SetValue(host, Variant(false));
  EXPECT_FALSE(cell->GetValue(host).AsBoolean());
}

TEST_F(CellValueTest, OwnFormatMovesItsReference) {
  // The starting count is taken from the host because the fixture's cell already holds a
  // reference.
  const int before = host.FRefs.Count(15);
  cell->SetXFIndex(host, 22);
  EXPECT_EQ(host.FRefs.Count(22), 1);
  EXPECT_EQ(host.FRefs.Count(15), before - 1);
  heap.DeleteValue(2, 3);
  // Deletion must release the format the cell has now, not the one it was created with.
  EXPECT_EQ(host.FRefs.Count(22), 0);
  EXPECT_EQ(host.FRefs.FNegative, 0);
}

}  // namespace
}  // namespace rz

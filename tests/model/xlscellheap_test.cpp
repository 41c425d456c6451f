/*
 * Exercises a sparse store of cells together with the tables its host keeps beside it: row
 * entries, column formats, format references and shared strings. The first tests create, delete,
 * merge and move single cells and check that those tables follow. The later ones apply the same
 * edits to the heap and to a std::map, whose order by row and then column is also the order the
 * row walk must give.
 */
#include "model/xlscellheap.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>

#include "testcellhost.h"

namespace rz {
namespace {

using Pos = std::pair<int32_t, int32_t>;

// The heap is built on the host, so the host has to be declared first; it is then also destroyed
// last, after the heap that refers to it.
class CellHeapTest : public ::testing::Test {
 protected:
  TTestCellHost host;
  TXLSCellHeap heap{host};

  // Follows the links from the first cell of the row until null. The positions are kept in walk
  // order, so comparing the result checks the order as well as the set of cells.
  std::vector<Pos> WalkRow(int32_t row) {
    std::vector<Pos> cells;
    for (TXLSCellRef* c = heap.GetFirstRowCell(row); c; c = heap.GetNextRowCell(c)) cells.push_back({c->GetRow(), c->GetCol()});
    return cells;
  }
  // Creates the cell when it is missing and overwrites it when it is present.
  void SetNumber(int32_t row, int32_t col, double v) { heap.GetOrCreateValue(row, col)->SetValue(host, Variant(v)); }
  // The model must already match the heap on entry. The method returns void because the ASSERT
  // macros inside it leave by a plain return.
  void RandomOperations(std::map<Pos, double>& model, uint32_t seed);
};

TEST_F(CellHeapTest, BlocksHold64ColumnsOfOneRow) {
  heap.GetOrCreateValue(0, 63);
  heap.GetOrCreateValue(0, 64);
  heap.GetOrCreateValue(1, 0);
  EXPECT_TRUE(heap.NodeExists(0));
  EXPECT_TRUE(heap.NodeExists(1));
  // A block's number is row * 256 + col / 64, as 16384 columns make 256 blocks per row. Row 1
  // therefore starts at 256, while columns 63 and 64 of row 0 fall into blocks 0 and 1.
  EXPECT_TRUE(heap.NodeExists(256));
  EXPECT_EQ(heap.NodeCount(), 3);
  EXPECT_EQ(WalkRow(0), (std::vector<Pos>{{0, 63}, {0, 64}}));
  EXPECT_EQ(WalkRow(1), (std::vector<Pos>{{1, 0}}));
  EXPECT_TRUE(WalkRow(2).empty());
  heap.GetOrCreateValue(7, 16383);
  // Made after its far neighbour, yet it must come first in the walk, which then has to skip the
  // 254 absent blocks between 0 and 255.
  heap.GetOrCreateValue(7, 0);
  EXPECT_EQ(WalkRow(7), (std::vector<Pos>{{7, 0}, {7, 16383}}));
}

TEST_F(CellHeapTest, PositionsOutsideTheGridAreRefusedNotAliased) {
  EXPECT_THROW(heap.GetOrCreateValue(1048576, 0), EXLSCellPosition);
  // Without a range check, column 16384 of row 0 would give block 256, which is the first block of
  // row 1.
  EXPECT_THROW(heap.GetOrCreateValue(0, 16384), EXLSCellPosition);
  EXPECT_THROW(heap.GetOrCreateValue(-1, 0), EXLSCellPosition);
  EXPECT_THROW(heap.GetOrCreateValue(5, -1), EXLSCellPosition);
  // Outside the grid, a lookup gives null and a deletion does nothing; creation is what throws.
  EXPECT_EQ(heap.GetValue(0, 16384), nullptr);
  heap.DeleteValue(0, 16384);
  EXPECT_EQ(heap.NodeCount(), 0);
  EXPECT_EQ(heap.GetCellCount(), 0);
  // The last row and column are still inside the grid, so the limits are exact.
  heap.GetOrCreateValue(1048575, 16383);
  EXPECT_EQ(heap.GetMaxRow(), 1048575);
  EXPECT_EQ(heap.GetMaxCol(), 16383);
}

// Cell (1, 3) has both a row and a column format and takes the row's 40. Cell (2, 3) has just the
// column's 41, and (2, 4) has neither and gets the default 15.
TEST_F(CellHeapTest, NewCellsInheritTheRowThenColumnFormatWithAReference) {
  host.FRows.SetXF(1, 40);
  host.FCols.SetXF(3, 41);
  EXPECT_EQ(heap.GetOrCreateValue(1, 3)->GetXFIndex(), 40);
  EXPECT_EQ(heap.GetOrCreateValue(2, 3)->GetXFIndex(), 41);
  EXPECT_EQ(heap.GetOrCreateValue(2, 4)->GetXFIndex(), 15);
  EXPECT_EQ(host.FRefs.Count(40), 2);  // the row and its cell
  EXPECT_EQ(host.FRefs.Count(41), 2);
  EXPECT_EQ(host.FRefs.Count(15), 1);  // column 3's entry moved its reference from 15 to 41
  heap.DeleteValue(1, 3);
  heap.DeleteValue(2, 3);
  heap.DeleteValue(2, 4);
  // Deleting the cells returns their references; the row and the column still hold their own.
  EXPECT_EQ(host.FRefs.Count(40), 1);
  EXPECT_EQ(host.FRefs.Count(41), 1);
  EXPECT_EQ(host.FRefs.FNegative, 0);
}

// Creating a cell with its format gives the cell and the references that
// creating it and then setting the format give, for new and present cells.
TEST_F(CellHeapTest, CreatingWithAFormatEqualsCreatingThenSettingIt) {
  // A second host keeps its own reference counts, so the two ways of setting a format can be
  // compared at the end.
  TTestCellHost otherHost;
  TXLSCellHeap other{otherHost};
  for (TTestCellHost* h : {&host, &otherHost}) h->FRows.SetXF(1, 40);
  // The formats include the one a new cell would inherit anyway (40 in row 1, 15 in row 2) and
  // others. The last two cases return to present cells, once with a new format and once with the
  // same one.
  const struct {
    int32_t row, col, xf;
  } cases[] = {{1, 0, 40}, {1, 1, 22}, {1, 2, 0}, {2, 0, 15}, {2, 1, 22}, {2, 2, 0}, {1, 1, 23}, {2, 1, 22}};
  for (const auto& c : cases) {
    TXLSCellRef* made = heap.GetOrCreateValue(c.row, c.col, c.xf);
    TXLSCellRef* twin = other.GetOrCreateValue(c.row, c.col);
    twin->SetXFIndex(otherHost, c.xf);
    // The returned pointer must be the stored cell, for a present cell as well as a new one.
    EXPECT_EQ(made, heap.GetValue(c.row, c.col));
    EXPECT_EQ(made->GetXFIndex(), twin->GetXFIndex()) << c.row << " " << c.col;
  }
  for (int32_t xf : {0, 15, 22, 23, 40}) EXPECT_EQ(host.FRefs.Count(xf), otherHost.FRefs.Count(xf)) << xf;
  EXPECT_EQ(heap.GetCellCount(), other.GetCellCount());
  EXPECT_EQ(host.FRefs.FNegative, 0);
  EXPECT_THROW(heap.GetOrCreateValue(0, 16384, 15), EXLSCellPosition);
}

// Counts span from the lowest to the highest used position, gaps included: rows 2 and 5 give 4,
// columns 3 and 7 give 5. Deleting an outer cell must pull the bounds back to what remains.
TEST_F(CellHeapTest, BoundsFollowCreationAndDeletion) {
  heap.GetOrCreateValue(2, 3);
  heap.GetOrCreateValue(5, 7);
  EXPECT_EQ(heap.GetMinRow(), 2);
  EXPECT_EQ(heap.GetMaxRow(), 5);
  EXPECT_EQ(heap.GetRowCount(), 4);
  EXPECT_EQ(heap.GetMinCol(), 3);
  EXPECT_EQ(heap.GetMaxCol(), 7);
  EXPECT_EQ(heap.GetColCount(), 5);
  heap.DeleteValue(5, 7);
  EXPECT_EQ(heap.GetMaxRow(), 2);
  EXPECT_EQ(heap.GetRowCount(), 1);
  EXPECT_EQ(heap.GetMaxCol(), 3);
  EXPECT_EQ(heap.GetColCount(), 1);
  heap.DeleteValue(2, 3);
  // With no cells left, the bounds and counts fall back to 0 instead of keeping the last cell's
  // position.
  EXPECT_EQ(heap.GetMinRow() + heap.GetMaxRow() + heap.GetRowCount(), 0);
  EXPECT_EQ(heap.GetMinCol() + heap.GetMaxCol() + heap.GetColCount(), 0);
}

TEST_F(CellHeapTest, RowEntriesTrackTheirUsedColumns) {
  // These columns lie in blocks 0, 1 and 3, so finding the new first column after a deletion means
  // looking beyond the cell's own block.
  for (int32_t col : {5, 70, 200}) heap.GetOrCreateValue(4, col);
  const TXLSRowInfo* r = host.FRows.GetRowInfo(4);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->FMinCol, 5);
  EXPECT_EQ(r->FMaxCol, 200);
  heap.DeleteValue(4, 70);  // the middle: nothing changes
  EXPECT_EQ(r->FMinCol, 5);
  EXPECT_EQ(r->FMaxCol, 200);
  heap.DeleteValue(4, 5);
  // Column 70 went before, so the next used column after 5 is 200. The entry pointer stays usable
  // while the row still has a cell.
  EXPECT_EQ(r->FMinCol, 200);
  heap.DeleteValue(4, 200);
  EXPECT_EQ(host.FRows.GetRowInfo(4), nullptr);  // a default entry goes with its last cell
}

// An outline level or a hidden flag makes a row entry worth keeping, so it outlives the row's
// cells; losing it would unhide or regroup the row.
TEST_F(CellHeapTest, RemovingARowsLastCellKeepsItsAttributes) {
  host.FRows.GetOrCreateRowInfo(9)->FOutlineLevel = 2;
  host.FRows.GetOrCreateRowInfo(10)->FHidden = true;
  heap.GetOrCreateValue(9, 1);
  heap.GetOrCreateValue(10, 1);
  heap.DeleteValue(9, 1);
  heap.DeleteValue(10, 1);
  ASSERT_NE(host.FRows.GetRowInfo(9), nullptr);
  EXPECT_EQ(host.FRows.GetRowInfo(9)->FOutlineLevel, 2);
  // -1 marks a row entry without cells, since 0 is a real column.
  EXPECT_EQ(host.FRows.GetRowInfo(9)->FMinCol, -1);
  ASSERT_NE(host.FRows.GetRowInfo(10), nullptr);
  EXPECT_TRUE(host.FRows.GetRowInfo(10)->FHidden);
}

TEST_F(CellHeapTest, DeletingATextCellGivesItsStringBack) {
  TXLSCellRef* a = heap.GetOrCreateValue(0, 0);
  a->SetValue(host, Variant(u"shared"));
  heap.GetOrCreateValue(0, 1)->SetValue(host, Variant(u"shared"));
  // The slot is read now because the cell pointer is dead after the deletion below.
  const int32_t slot = a->GetStringIndex();
  EXPECT_EQ(host.FStrings.GetRefCount(slot), 2);
  heap.DeleteValue(0, 0);
  EXPECT_EQ(host.FStrings.GetRefCount(slot), 1);
  heap.DeleteValue(0, 1);
  // The last reference takes the string itself out of the table.
  EXPECT_FALSE(host.FStrings.KeyExists(u"shared"));
}

TEST_F(CellHeapTest, DeletingTheHeadOfAMergedAreaUnmergesItFirst) {
  SetNumber(1, 1, 5);
  ASSERT_TRUE(heap.MergeCells(1, 1, 3, 2));
  TXLSCellRef* head = heap.GetValue(1, 1);
  // Merging creates the cells that the area lacks, so that they can point to the head.
  TXLSCellRef* inner = heap.GetValue(3, 2);
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->GetMergeCell(), head);
  // The head points to itself, so one test on the pointer tells heads from inner cells.
  EXPECT_EQ(head->GetMergeCell(), head);
  EXPECT_EQ(head->GetMergeRowCount(), 3);
  EXPECT_EQ(head->GetMergeColCount(), 2);
  inner->SetValue(host, Variant(7.0));  // ignored inside the area
  EXPECT_TRUE(inner->GetValue(host).IsNull());
  heap.DeleteValue(1, 1);
  // the other cells no longer point at the freed head
  EXPECT_FALSE(inner->IsMerged());
  EXPECT_EQ(inner->GetMergeCell(), nullptr);
  inner->SetValue(host, Variant(7.0));
  EXPECT_EQ(inner->GetValue(host).AsDouble(), 7.0);
  heap.GetOrCreateValue(1, 1);  // reuses the freed slot of the pool
  // A pointer left behind by the unmerge would now lead to the new cell in the reused slot and
  // look valid.
  EXPECT_FALSE(heap.GetValue(2, 2)->IsMerged());
}

TEST_F(CellHeapTest, MergingOverAnAreaDissolvesTheOldOne) {
  ASSERT_TRUE(heap.MergeCells(0, 0, 1, 1));
  // A single cell is no area, and the merge reports false.
  EXPECT_FALSE(heap.MergeCells(4, 4, 4, 4));
  // The areas share (1, 1), an inner cell of the old one and the head of the new one. The old area
  // must be dissolved whole, or (0, 0) would stay the head of cells it no longer owns.
  ASSERT_TRUE(heap.MergeCells(1, 1, 2, 2));
  EXPECT_FALSE(heap.GetValue(0, 0)->IsMerged());
  EXPECT_EQ(heap.GetValue(2, 2)->GetMergeCell(), heap.GetValue(1, 1));
  heap.UnmergeCells(heap.GetValue(1, 1));
  EXPECT_FALSE(heap.GetValue(2, 2)->IsMerged());
  EXPECT_FALSE(heap.GetValue(1, 1)->IsMerged());
}

TEST_F(CellHeapTest, MoveCellCarriesTheCellAndItsFormat) {
  SetNumber(0, 0, 1.5);
  TXLSCellRef* c = heap.GetValue(0, 0);
  // After the keepformat flag come the first and last corner of the moved area, then the row and
  // column shift. The shift must match the two positions: from (0, 0) to (10, 20) it is 10 and 20.
  heap.MoveCell(0, 0, 10, 20, false, 0, 0, 0, 0, 10, 20);
  EXPECT_EQ(heap.GetValue(0, 0), nullptr);
  EXPECT_EQ(heap.GetValue(10, 20), c);  // the same object, moved
  EXPECT_EQ(c->GetRow(), 10);
  EXPECT_EQ(c->GetCol(), 20);
  SetNumber(3, 3, 9);
  heap.MoveCell(10, 20, 3, 3, false, 10, 20, 10, 20, -7, -17);  // replaces the destination
  EXPECT_EQ(heap.GetValue(3, 3)->GetDoubleValue(), 1.5);
  // The replaced destination cell is gone, so one cell remains and not two.
  EXPECT_EQ(heap.GetCellCount(), 1);

  // An empty cell equal to the destination's format is dropped, not moved.
  heap.GetOrCreateValue(5, 5);
  heap.MoveCell(5, 5, 6, 6, false, 5, 5, 5, 5, 1, 1);
  EXPECT_EQ(heap.GetValue(6, 6), nullptr);
  EXPECT_EQ(heap.GetValue(5, 5), nullptr);

  // No source cell: with keepformat the destination takes the source's format.
  host.FRows.SetXF(8, 50);
  heap.MoveCell(8, 0, 9, 0, true, 8, 0, 8, 0, 1, 0);
  ASSERT_NE(heap.GetValue(9, 0), nullptr);
  EXPECT_EQ(heap.GetValue(9, 0)->GetXFIndex(), 50);
  EXPECT_EQ(host.FRefs.FNegative, 0);
}

// A row filled left to right, then cut at its ends and in its middle,
// refilled with reused pool numbers and filled below its first column:
// every column keeps its own cell.
TEST_F(CellHeapTest, RowsFilledInOrderKeepTheirCellsThroughEdits) {
  std::map<int32_t, double> model;
  auto set = [&](int32_t col) {
    SetNumber(0, col, col * 10.0);
    model[col] = col * 10.0;
  };
  auto drop = [&](int32_t col) {
    heap.DeleteValue(0, col);
    model.erase(col);
  };
  for (int32_t col = 4; col < 64; ++col) set(col);
  // The long run of deletions leaves columns 0, 62 and 63. The following steps put 40 between
  // them, then empty the row completely before column 7 is set anew.
  const std::function<void()> steps[] = {
      [&] { drop(63); },  [&] { drop(4); },  [&] { set(63); },  [&] { set(2); },
      [&] { drop(30); },  [&] { set(30); },  [&] { set(0); },   [&] { drop(2); },
      [&] { for (int32_t col = 5; col < 62; ++col) drop(col); }, [&] { set(40); },
      [&] { drop(0); },   [&] { drop(40); }, [&] { drop(62); }, [&] { drop(63); }, [&] { set(7); },
  };
  for (size_t i = 0; i < std::size(steps); ++i) {
    steps[i]();
    std::vector<std::pair<int32_t, double>> walked;
    for (TXLSCellRef* c = heap.GetFirstRowCell(0); c; c = heap.GetNextRowCell(c))
      walked.push_back({c->GetCol(), c->GetDoubleValue()});
    // The map iterates by ascending column, so the comparison also proves the walk's order.
    ASSERT_EQ(walked, (std::vector<std::pair<int32_t, double>>(model.begin(), model.end()))) << "step " << i;
    // Direct lookup is checked apart from the walk, as either could be wrong while the other is
    // right.
    for (const auto& [col, value] : model) ASSERT_EQ(heap.GetValue(0, col)->GetDoubleValue(), value) << i;
  }
}

// Random sets, deletions and moves over the rows and columns of two blocks
// at each end of a row, checked against the model now and then.
void CellHeapTest::RandomOperations(std::map<Pos, double>& model, uint32_t seed) {
  std::mt19937 rng(seed);
  auto randomPos = [&]() -> Pos {
    const auto row = static_cast<int32_t>(rng() % 40);
    // Columns 0 to 139 reach into blocks 0 to 2, and 16300 to 16383 lie in blocks 254 and 255. The
    // small range makes hits on present cells frequent.
    const auto col = static_cast<int32_t>(rng() % 2 ? rng() % 140 : 16300 + rng() % 84);
    return {row, col};
  };
  for (int step = 0; step < 30000; ++step) {
    const Pos p = randomPos();
    switch (rng() % 4) {
      case 0:
      case 1: {
        const double v = step;
        SetNumber(p.first, p.second, v);
        model[p] = v;
        break;
      }
      case 2:
        heap.DeleteValue(p.first, p.second);
        model.erase(p);
        break;
      default: {
        const Pos q = randomPos();
        // The area and shift can stay 0 because the cells here hold plain numbers, with no
        // references to adjust.
        heap.MoveCell(p.first, p.second, q.first, q.second, false, 0, 0, 0, 0, 0, 0);
        if (p != q) {
          auto it = model.find(p);
          // The destination is emptied even if there is no source cell, as moving nothing still
          // replaces what was there. The iterator to p survives, since erasing from a map
          // invalidates just the erased element and p differs from q.
          model.erase(q);
          if (it != model.end()) {
            model[q] = it->second;
            model.erase(p);
          }
        }
      }
    }
    // Comparing everything is slow, so it happens at step 0 and then at each multiple of 997, 31
    // times in all.
    if (step % 997 != 0) continue;
    // Every cell found where the model has one, and the walk gives exactly the model.
    std::vector<std::pair<Pos, double>> walked;
    // The cell count is needed in the condition: an empty heap has bounds 0 and 0, the same as one
    // whose cells are all in row 0.
    for (int32_t row = heap.GetMinRow(); heap.GetCellCount() && row <= heap.GetMaxRow(); ++row) {
      for (TXLSCellRef* c = heap.GetFirstRowCell(row); c; c = heap.GetNextRowCell(c)) {
        walked.push_back({{c->GetRow(), c->GetCol()}, c->GetDoubleValue()});
      }
    }
    const std::vector<std::pair<Pos, double>> expected(model.begin(), model.end());
    ASSERT_EQ(walked, expected);
    ASSERT_EQ(heap.GetCellCount(), static_cast<int64_t>(model.size()));
    if (model.empty()) continue;
    int32_t minCol = 16384, maxCol = -1;
    std::map<int32_t, std::pair<int32_t, int32_t>> rowCols;
    for (const auto& [pos, v] : model) {
      minCol = std::min(minCol, pos.second);
      maxCol = std::max(maxCol, pos.second);
      auto [it, fresh] = rowCols.insert({pos.first, {pos.second, pos.second}});
      // The model yields a row's columns in ascending order, so the first one is the minimum and
      // each later one is the new maximum.
      if (!fresh) it->second.second = pos.second;
    }
    EXPECT_EQ(heap.GetMinRow(), model.begin()->first.first);
    EXPECT_EQ(heap.GetMaxRow(), model.rbegin()->first.first);
    EXPECT_EQ(heap.GetMinCol(), minCol);
    EXPECT_EQ(heap.GetMaxCol(), maxCol);
    for (int32_t row = 0; row < 40; ++row) {
      const TXLSRowInfo* r = host.FRows.GetRowInfo(row);
      auto it = rowCols.find(row);
      if (it == rowCols.end()) {
        // No row here has attributes of its own, so its entry must vanish with its last cell.
        EXPECT_EQ(r, nullptr) << row;
      } else {
        ASSERT_NE(r, nullptr) << row;
        EXPECT_EQ(r->FMinCol, it->second.first) << row;
        EXPECT_EQ(r->FMaxCol, it->second.second) << row;
      }
    }
  }
  EXPECT_EQ(host.FRefs.FNegative, 0);
  // Each remaining cell holds exactly one reference to the default format; a larger count would
  // mean that a deletion or a move leaked one.
  EXPECT_EQ(host.FRefs.Count(15), static_cast<int>(model.size()));
}

TEST_F(CellHeapTest, RandomOperationsMatchAMapModel) {
  std::map<Pos, double> model;
  RandomOperations(model, 99);
}

// Rows filled left to right first, as a load fills them (blocks whose cells
// have consecutive numbers), then edited at random.
TEST_F(CellHeapTest, RandomOperationsOnRowsFilledInOrderMatchAMapModel) {
  std::map<Pos, double> model;
  for (int32_t row = 0; row < 40; ++row) {
    for (int32_t col = 0; col < 140; ++col) {
      // These values are zero or negative and those at the far end have a half, so leftovers stand
      // out from the step numbers written later.
      SetNumber(row, col, -row * 1000.0 - col);
      model[{row, col}] = -row * 1000.0 - col;
    }
    // The stride is 1, 2 or 3 depending on the row, so some far blocks are filled without gaps and
    // others with them.
    for (int32_t col = 16300; col < 16384; col += 1 + row % 3) {
      SetNumber(row, col, col + 0.5);
      model[{row, col}] = col + 0.5;
    }
  }
  RandomOperations(model, 7);
}

}  // namespace
}  // namespace rz

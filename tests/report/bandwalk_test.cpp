/*
 * Checks how WalkBands lays repeating bands onto a grid, using an in-memory sink that supplies
 * record counts and logs the blocks, page breaks and failure it is sent. A test declares its
 * tables, builds a band list, walks it and compares the log. Index 0 of the list is a placeholder,
 * so band numbers start at 1; band corners are 0-based, while the places written are 1-based.
 * Further tests turn bank rows into bands with MakeBand and check how marker texts are recognised
 * and split.
 */
#include "report/bandwalk.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace rz {
namespace {

// Tables of records for the walk: a plain table has a fixed count; a detail
// table has one count per record of its master and starts again at its first
// record whenever the master moves.
class TFakeTables : public TBandWalkSink {
 public:
  struct TBlock {
    int32_t Band;
    TBlockPlace Place;
    bool Empty;
    int64_t Record;  // 0-based record of the band's table when written
    bool operator==(const TBlock&) const = default;
  };

  // Master 0 marks a plain table, so table numbers must start at 1.
  void AddTable(int32_t table, int64_t count) { FTables[table] = {count, 0, 0, {}}; }
  void AddDetail(int32_t table, int32_t master, std::vector<int64_t> counts) {
    FTables[table] = {0, 0, master, std::move(counts)};
  }
  void FailWritesFrom(size_t block) { FFailFrom = block; }

  int64_t RecordCount(int32_t table) override {
    const TTable& t = FTables.at(table);
    if (!t.Master) return t.Count;
    // A detail's count follows the record its master stands on now; the counts need an entry for
    // each master record, or at throws.
    return t.PerMaster.at(static_cast<size_t>(FTables.at(t.Master).Pos));
  }
  bool NextRecord(int32_t table) override {
    TTable& t = FTables.at(table);
    // On the last record this returns false and leaves the position there, so a later band still
    // reads that record. With three records the position goes 0, 1, 2 and stays at 2.
    if (t.Pos + 1 >= RecordCount(table)) return false;
    ++t.Pos;
    for (auto& [id, other] : FTables)
      if (other.Master == table) other.Pos = 0;
    return true;
  }
  bool WriteBlock(int32_t band, TBlockPlace place, bool empty) override {
    // Refused before it is logged: after FailWritesFrom(2) two blocks are kept and the third write
    // fails.
    if (Blocks.size() >= FFailFrom) return false;
    Blocks.push_back({band, place, empty, FTables.at(FBands->at(static_cast<size_t>(band)).Table).Pos});
    return true;
  }
  void PageBreak(int32_t row) override { Breaks.push_back(row); }
  void Fail(const WideString& message) override { Failure = message; }

  bool Walk(const std::vector<TBand>& bands, TGridLimits limits = {65536, 256}) {
    // WriteBlock needs the list to find a band's table, so it is set before the walk starts. The
    // logs are not cleared, so each walk needs a fresh object.
    FBands = &bands;
    return WalkBands(bands, *this, limits);
  }

  std::vector<TBlock> Blocks;
  std::vector<int32_t> Breaks;
  WideString Failure;

 private:
  struct TTable {
    int64_t Count;
    int64_t Pos;
    int32_t Master;
    std::vector<int64_t> PerMaster;
  };
  std::map<int32_t, TTable> FTables;
  const std::vector<TBand>* FBands = nullptr;
  size_t FFailFrom = SIZE_MAX;
};

using TBlock = TFakeTables::TBlock;

// A band over rows r1..r2 (0-based) and columns c1..c2.
TBand MakeArea(int32_t r1, int32_t c1, int32_t r2, int32_t c2, int32_t table, int32_t next) {
  TBand band;
  band.R1 = r1;
  band.C1 = c1;
  band.R2 = r2;
  band.C2 = c2;
  band.Table = table;
  band.Next = next;
  return band;
}

// A one-row band at columns B-D (W = 3) with the given layout.
std::vector<TBand> CardsAcross(int32_t count, int32_t direction, bool completion) {
  // Next 1 is the band itself, so it repeats until table 1 runs out.
  TBand band = MakeArea(0, 1, 0, 3, 1, 1);
  band.Count = count;
  band.Direction = direction;
  band.Completion = completion;
  return {TBand{}, band};
}

std::vector<TBlockPlace> Places(const std::vector<TBlock>& blocks) {
  std::vector<TBlockPlace> places;
  for (const TBlock& b : blocks) places.push_back(b.Place);
  return places;
}

std::vector<bool> EmptyFlags(const std::vector<TBlock>& blocks) {
  std::vector<bool> flags;
  for (const TBlock& b : blocks) flags.push_back(b.Empty);
  return flags;
}

TEST(BandWalk, WorkedExampleAcrossThenDown) {
  TFakeTables t;
  t.AddTable(1, 3);
  std::vector<TBand> bands = CardsAcross(2, 2, true);
  // A second band shows where the next band starts: row 3.
  bands.push_back(MakeArea(5, 0, 5, 0, 2, 2));
  t.AddTable(2, 1);
  ASSERT_TRUE(t.Walk(bands));
  EXPECT_EQ(Places(t.Blocks), (std::vector<TBlockPlace>{{1, 2}, {1, 5}, {2, 2}, {2, 5}, {3, 1}}));
  EXPECT_EQ(EmptyFlags(t.Blocks), (std::vector<bool>{false, false, false, true, false}));
}

TEST(BandWalk, WorkedExampleDownThenAcross) {
  TFakeTables t;
  t.AddTable(1, 3);
  std::vector<TBand> bands = CardsAcross(2, 1, true);
  bands.push_back(MakeArea(5, 0, 5, 0, 2, 2));
  t.AddTable(2, 1);
  ASSERT_TRUE(t.Walk(bands));
  // Count still means two cards across. Three records then need two lines, so the cards go down
  // rows 1 and 2 at column 2, then at column 5, where the last one is padding.
  EXPECT_EQ(Places(t.Blocks), (std::vector<TBlockPlace>{{1, 2}, {2, 2}, {1, 5}, {2, 5}, {3, 1}}));
  EXPECT_EQ(EmptyFlags(t.Blocks), (std::vector<bool>{false, false, false, true, false}));
}

TEST(BandWalk, WorkedExampleMasterDetailWithBandNext) {
  TFakeTables t;
  t.AddTable(1, 1);                    // title
  t.AddTable(2, 3);                    // masters
  t.AddDetail(3, 2, {2, 0, 1});        // details per master
  // Band 2 passes each master to its details, band 3 repeats itself while details last, and band 4
  // goes back to band 2, which moves table 2 on. The closing line is thus written on the same
  // master record as its heading, and a master without details goes straight from band 2 to band
  // 4.
  std::vector<TBand> bands{TBand{}, MakeArea(0, 0, 0, 2, 1, 1), MakeArea(1, 0, 1, 2, 2, 3),
                           MakeArea(2, 0, 2, 2, 3, 3), MakeArea(3, 0, 3, 2, 2, 2)};
  ASSERT_TRUE(t.Walk(bands));
  const std::vector<TBlock> expected{
      {1, {1, 1}, false, 0},                                                  // title
      {2, {2, 1}, false, 0}, {3, {3, 1}, false, 0}, {3, {4, 1}, false, 1},  // master 1, two details
      {4, {5, 1}, false, 0},                                                  // its closing line
      {2, {6, 1}, false, 1}, {4, {7, 1}, false, 1},                           // master 2 without details
      {2, {8, 1}, false, 2}, {3, {9, 1}, false, 0}, {4, {10, 1}, false, 2},  // master 3
  };
  EXPECT_EQ(t.Blocks, expected);
}

struct TEmptyCase {
  const char* Name;
  int32_t Direction;
  bool Completion;
  std::vector<TBlockPlace> Places;  // of the band's blocks, then the next band's block
};

class BandWalkEmptyTable : public testing::TestWithParam<TEmptyCase> {};

TEST_P(BandWalkEmptyTable, WritesOneLineOfEmptyBlocksOnlyWithCompletion) {
  const TEmptyCase& c = GetParam();
  TFakeTables t;
  t.AddTable(1, 0);
  t.AddTable(2, 1);
  std::vector<TBand> bands = CardsAcross(3, c.Direction, c.Completion);
  bands.push_back(MakeArea(5, 0, 5, 0, 2, 2));
  ASSERT_TRUE(t.Walk(bands));
  // Count 3 gives columns 2, 5 and 8 on one line for both directions 1 and 2, and the next band
  // starts at row 2. Without completion the empty table takes no row, so the next band starts at
  // row 1.
  EXPECT_EQ(Places(t.Blocks), c.Places);
  // The first block reads the empty table's (Null) values; the rest are padding.
  for (size_t i = 1; i + 1 < t.Blocks.size(); ++i) EXPECT_TRUE(t.Blocks[i].Empty);
  EXPECT_FALSE(t.Blocks.front().Empty);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BandWalkEmptyTable,
    testing::Values(TEmptyCase{"NoCompletion", 2, false, {{1, 1}}},
                    TEmptyCase{"AcrossCompleted", 2, true, {{1, 2}, {1, 5}, {1, 8}, {2, 1}}},
                    TEmptyCase{"DownCompleted", 1, true, {{1, 2}, {1, 5}, {1, 8}, {2, 1}}},
                    // Direction 0: the padding lands where the next band starts,
                    // and the next band writes over it.
                    TEmptyCase{"Direction0Completed", 0, true, {{1, 2}, {2, 2}, {2, 1}}}),
    [](const testing::TestParamInfo<TEmptyCase>& info) { return std::string(info.param.Name); });

TEST(BandWalk, Direction0PaddingLandsBelowTheLastBlockAtOnePlace) {
  TFakeTables t;
  t.AddTable(1, 2);
  // Two records take rows 1 and 2. The padding towards Count 5 shares row 3, column 2, and is
  // written once.
  ASSERT_TRUE(t.Walk(CardsAcross(5, 0, true)));
  EXPECT_EQ(Places(t.Blocks), (std::vector<TBlockPlace>{{1, 2}, {2, 2}, {3, 2}}));
  EXPECT_TRUE(t.Blocks.back().Empty);
}

TEST(BandWalk, OtherDirectionWritesEveryBlockOverTheFirst) {
  TFakeTables t;
  t.AddTable(1, 3);
  // With direction 7 the place never moves and no rows are used up, so the next band also starts
  // at row 1.
  std::vector<TBand> bands = CardsAcross(1, 7, false);
  bands.push_back(MakeArea(5, 0, 5, 0, 1, 2));
  ASSERT_TRUE(t.Walk(bands));
  // The table is exhausted by band 1, so band 2 writes its last record at row 1.
  EXPECT_EQ(Places(t.Blocks), (std::vector<TBlockPlace>{{1, 2}, {1, 2}, {1, 2}, {1, 1}}));
}

TEST(BandWalk, MultiRowBandsStackAndPageBreaksFollowEachPass) {
  TFakeTables t;
  t.AddTable(1, 1);
  t.AddTable(2, 3);
  std::vector<TBand> bands{TBand{}, MakeArea(0, 0, 1, 3, 1, 1), MakeArea(4, 0, 6, 3, 2, 2)};
  bands[2].Break = true;
  ASSERT_TRUE(t.Walk(bands));
  // Band 1 is two rows high and band 2 three, so the blocks start at 1, then 3, 6 and 9; the
  // template rows between the bands leave no gap. Each break is the first row below its block.
  EXPECT_EQ(Places(t.Blocks), (std::vector<TBlockPlace>{{1, 1}, {3, 1}, {6, 1}, {9, 1}}));
  EXPECT_EQ(t.Breaks, (std::vector<int32_t>{6, 9, 12}));
}

TEST(BandWalk, PageBreakAlsoFollowsAPassWithoutBlocks) {
  TFakeTables t;
  t.AddTable(1, 0);
  std::vector<TBand> bands = CardsAcross(1, 0, false);
  bands[1].Break = true;
  ASSERT_TRUE(t.Walk(bands));
  EXPECT_TRUE(t.Blocks.empty());
  EXPECT_EQ(t.Breaks, (std::vector<int32_t>{1}));
}

TEST(BandWalk, NextLargerPassesOnWithoutConsumingAndNextZeroEndsTheSheet) {
  TFakeTables t;
  t.AddTable(1, 3);
  // Band 1 passes to band 2 on the same record; band 2 ends the walk after
  // its first record although two more remain; band 3 is never reached.
  std::vector<TBand> bands{TBand{}, MakeArea(0, 0, 0, 0, 1, 2), MakeArea(1, 0, 1, 0, 1, 0),
                           MakeArea(2, 0, 2, 0, 1, 3)};
  ASSERT_TRUE(t.Walk(bands));
  EXPECT_EQ(t.Blocks, (std::vector<TBlock>{{1, {1, 1}, false, 0}, {2, {2, 1}, false, 0}}));
}

TEST(BandWalk, OneBandWalksItsTableDown) {
  TFakeTables t;
  t.AddTable(1, 2);
  std::vector<TBand> bands = CardsAcross(1, 0, false);
  ASSERT_TRUE(t.Walk(bands));
  EXPECT_EQ(Places(t.Blocks), (std::vector<TBlockPlace>{{1, 2}, {2, 2}}));
}

TEST(BandWalk, SinkFailureStopsTheWalk) {
  TFakeTables t;
  t.AddTable(1, 10);
  t.FailWritesFrom(2);
  EXPECT_FALSE(t.Walk(CardsAcross(1, 0, false)));
  EXPECT_EQ(t.Blocks.size(), 2u);
}

TEST(BandWalk, BlocksBeyondTheGridFailWithAMessageNamingTheBand) {
  TFakeTables rows;
  rows.AddTable(1, 5);
  EXPECT_FALSE(rows.Walk(CardsAcross(1, 0, false), {3, 256}));
  EXPECT_EQ(rows.Blocks.size(), 3u);
  EXPECT_NE(rows.Failure.find(u"бэнда \"1\""), WideString::npos);

  TFakeTables cols;
  cols.AddTable(1, 200);
  EXPECT_FALSE(cols.Walk(CardsAcross(100, 2, false), {65536, 256}));
  // Block k starts at column 2 + 3(k - 1): the 85th fills columns 254 to 256 and the 86th would
  // start at 257.
  EXPECT_EQ(cols.Blocks.size(), 85u);  // columns B..IV hold 85 blocks of 3
  EXPECT_FALSE(cols.Failure.empty());
}

TEST(BandWalk, HugeCountWithCompletionAtOnePlaceWritesOnce) {
  TFakeTables t;
  t.AddTable(1, 0);
  // The first block stands for the empty table and the second for all the padding, so the number
  // of writes does not grow with Count.
  ASSERT_TRUE(t.Walk(CardsAcross(2000000000, 0, true)));
  EXPECT_EQ(t.Blocks.size(), 2u);
}

TEST(BandWalk, NoBandsWritesNothing) {
  TFakeTables t;
  EXPECT_TRUE(t.Walk({TBand{}}));
  EXPECT_TRUE(t.Blocks.empty());
}

TBandRow ValidRow() {
  TBandRow row;
  row.Num = 2;
  row.Region = u"B3:D4";
  row.Table = 1;
  row.Count = 2;
  row.Direction = 1;
  row.Completion = 1;
  row.Break = 0;
  return row;
}

TEST(BandRows, ValidRowMakesItsBand) {
  WideString error;
  // After the row come the sheet number, the number of bands and the number of tables; the last
  // two bound Next and Table.
  const std::optional<TBand> band = MakeBand(ValidRow(), 1, 3, 2, error);
  ASSERT_TRUE(band);
  EXPECT_EQ(error, u"");
  EXPECT_EQ(band->R1, 2);
  EXPECT_EQ(band->C1, 1);
  // H is the last row minus the first, while W counts columns: rows 3 to 4 give 1, columns B to D
  // give 3.
  EXPECT_EQ(band->H(), 1);
  EXPECT_EQ(band->W(), 3);
  EXPECT_EQ(band->Next, 2);  // NULL next: the band itself
  EXPECT_TRUE(band->Completion);
  EXPECT_FALSE(band->Break);
}

TEST(BandRows, SingleCellAndReversedCorners) {
  TBandRow row = ValidRow();
  row.Region = u"C5";
  WideString error;
  std::optional<TBand> band = MakeBand(row, 1, 3, 2, error);
  ASSERT_TRUE(band);
  EXPECT_EQ(band->H(), 0);
  EXPECT_EQ(band->W(), 1);
  // Reversed corners are put in order, so this gives the same area as B3:D4.
  row.Region = u"D4:B3";
  band = MakeBand(row, 1, 3, 2, error);
  ASSERT_TRUE(band);
  EXPECT_EQ(band->R1, 2);
  EXPECT_EQ(band->C2, 3);
}

struct TBadRow {
  const char* Name;
  void (*Spoil)(TBandRow&);
  std::u16string_view Expected;
};

class BandRowsRefused : public testing::TestWithParam<TBadRow> {};

TEST_P(BandRowsRefused, WithAMessageNamingTheBand) {
  TBandRow row = ValidRow();
  GetParam().Spoil(row);
  WideString error;
  EXPECT_FALSE(MakeBand(row, 4, 3, 2, error));
  EXPECT_EQ(error.rfind(u"Бэнд \"2\" листа \"4\": ", 0), 0u) << WideToUtf8(error);
  EXPECT_NE(error.find(GetParam().Expected), WideString::npos) << WideToUtf8(error);
}

// A NULL Next is not among these cases because it is accepted and means the band itself, whereas
// NULL in the count, table or region is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, BandRowsRefused,
    testing::Values(TBadRow{"CountZero", [](TBandRow& r) { r.Count = 0; }, u"(band_block_count) 0 меньше 1"},
                    TBadRow{"CountNull", [](TBandRow& r) { r.Count.reset(); }, u"(band_block_count) NULL"},
                    TBadRow{"TableZero", [](TBandRow& r) { r.Table = 0; }, u"(band_table) 0"},
                    TBadRow{"TableBeyond", [](TBandRow& r) { r.Table = 3; }, u"(от 1 до 2)"},
                    TBadRow{"TableNull", [](TBandRow& r) { r.Table.reset(); }, u"(band_table) NULL"},
                    TBadRow{"NextBeyond", [](TBandRow& r) { r.Next = 4; }, u"(band_next) 4 вне диапазона от 0 до 3"},
                    TBadRow{"NextNegative", [](TBandRow& r) { r.Next = -1; }, u"(band_next) -1"},
                    TBadRow{"RegionGarbage", [](TBandRow& r) { r.Region = u"B3:"; }, u"\"B3:\" не является"},
                    TBadRow{"RegionNull", [](TBandRow& r) { r.Region.reset(); }, u"(band_region) \"NULL\""}),
    [](const testing::TestParamInfo<TBadRow>& info) { return std::string(info.param.Name); });

TEST(BandRows, NextZeroIsAccepted) {
  TBandRow row = ValidRow();
  row.Next = 0;
  WideString error;
  const std::optional<TBand> band = MakeBand(row, 1, 3, 2, error);
  ASSERT_TRUE(band);
  // Zero is kept and not replaced by the band's own number, as NULL would be; in a walk it ends
  // the sheet.
  EXPECT_EQ(band->Next, 0);
}

// The text before the first point loses its first character, the sign, and becomes the table; the
// rest is the field, further points included. Without a point the whole text, sign included, is
// the field and the table is empty.
TEST(Markers, SplitAtTheFirstPoint) {
  struct {
    std::u16string_view Text, Table, Field;
  } const cases[] = {
      {u"#orders.name", u"orders", u"name"},
      {u"#orders.name.x", u"orders", u"name.x"},
      {u"#orders", u"", u"#orders"},
      {u"#.name", u"", u"name"},
      {u"..x", u"", u".x"},
  };
  for (const auto& c : cases) {
    const TMarker m = SplitMarker(WideString(c.Text));
    EXPECT_EQ(m.Table, c.Table) << WideToUtf8(WideString(c.Text));
    EXPECT_EQ(m.Field, c.Field) << WideToUtf8(WideString(c.Text));
  }
}

TEST(Markers, SignComparedAsValues) {
  // The sign is compared as a whole with the first character of the text. A sign of two characters
  // thus does not match even ##a.b, an empty sign matches empty text but not #a.b, and an absent
  // sign does not match #a.b either.
  const std::optional<WideString> hash = WideString(u"#"), two = WideString(u"##"), none, empty = WideString();
  EXPECT_TRUE(IsMarkerText(u"#a.b", hash));
  EXPECT_FALSE(IsMarkerText(u"a#.b", hash));
  EXPECT_FALSE(IsMarkerText(u"", hash));
  EXPECT_FALSE(IsMarkerText(u"##a.b", two));
  EXPECT_FALSE(IsMarkerText(u"#a.b", none));
  EXPECT_TRUE(IsMarkerText(u"", empty));
  EXPECT_FALSE(IsMarkerText(u"#a.b", empty));
}

}  // namespace
}  // namespace rz

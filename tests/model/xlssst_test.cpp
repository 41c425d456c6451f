/*
 * Checks the reference-counted shared string table and the SST, CONTINUE and EXTSST records it
 * writes. Slot numbers start at 1, and a slot is freed when its last reference goes. For the
 * output, Records cuts the written blobs into records, and Parse reads strings across them and
 * notes where each one starts. Those positions are then compared with the index entries, so the
 * index is checked against a separate reading of the same bytes.
 */
#include "model/xlssst.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

#include "model/xlsblob.h"
#include "model/xlshash.h"

namespace rz {
namespace {

TEST(TXLSStringTable, EqualTextsShareOneCountedSlot) {
  TXLSStringTable t;
  const int32_t x = t.Add(u"x");
  EXPECT_EQ(t.Add(u"x"), x);
  EXPECT_EQ(t.GetRefCount(x), 2);
  EXPECT_EQ(t.TotalCount(), 2);
  EXPECT_EQ(t.UniqueCount(), 1);
  EXPECT_NE(t.Add(u"X"), x);  // case-sensitive
  t.Remove(x);
  EXPECT_EQ(t.GetValue(x), u"x");
  // The second Remove takes the last reference and frees the slot, after which its value reads as
  // empty.
  t.Remove(x);
  EXPECT_EQ(t.GetValue(x), u"");
  EXPECT_FALSE(t.KeyExists(u"x"));
  EXPECT_EQ(t.GetHashValue(u"x"), -1);
  t.Remove(x);  // a free slot: ignored
  EXPECT_EQ(t.TotalCount(), 1);
}

TEST(TXLSStringTable, FreedMiddleSlotIsReusedAndTheLastShrinksTheCount) {
  TXLSStringTable t;
  const int32_t a = t.Add(u"a"), b = t.Add(u"b"), c = t.Add(u"c");
  EXPECT_EQ(a, 1);
  EXPECT_EQ(c, 3);
  t.Remove(b);
  // Count is the highest slot number, so a hole in the middle does not lower it, while freeing the
  // last slot does.
  EXPECT_EQ(t.Count(), 3);
  EXPECT_EQ(t.Add(u"d"), b);
  t.Remove(c);
  EXPECT_EQ(t.Count(), 2);
  EXPECT_EQ(t.GetValue(a), u"a");
  // Slot 3 was just given up, so it is as invalid here as 0, a negative number or one far too
  // large.
  for (int32_t bad : {0, -1, 3, 1000}) {
    t.Remove(bad);
    EXPECT_EQ(t.GetValue(bad), u"");
    EXPECT_EQ(t.GetExtIndex(bad), -1);
  }
  EXPECT_EQ(t.TotalCount(), 2);
}

TEST(TXLSStringTable, ReplaceAndReplaceIndexMoveOneReference) {
  TXLSStringTable t;
  const int32_t a = t.Add(u"a");
  const int32_t b = t.Replace(a, u"b");
  EXPECT_EQ(b, a);  // the freed slot is taken by the new text
  EXPECT_FALSE(t.KeyExists(u"a"));
  // The single reference must survive although old and new text are the same.
  EXPECT_EQ(t.Replace(b, u"b"), b);  // replaced by itself: kept
  EXPECT_EQ(t.GetRefCount(b), 1);
  const int32_t c = t.Add(u"c");
  t.ReplaceIndex(b, c);
  EXPECT_EQ(t.GetRefCount(c), 2);
  EXPECT_FALSE(t.KeyExists(u"b"));
  t.ReplaceIndex(c, c);  // same slot: nothing moves, nothing is freed
  EXPECT_EQ(t.GetRefCount(c), 2);
  // Slot 0 stands for no string: as the old slot it releases nothing, as the new one it adds
  // nothing.
  t.ReplaceIndex(0, c);
  EXPECT_EQ(t.GetRefCount(c), 3);
  t.ReplaceIndex(c, 0);
  EXPECT_EQ(t.GetRefCount(c), 2);
  t.ReplaceIndex(c, 77);  // not a slot in use: only the old one gives its reference back
  EXPECT_EQ(t.GetRefCount(c), 1);
  EXPECT_EQ(t.TotalCount(), 1);
}

// Runs 20000 random steps, about two adds to each remove, against a plain map of counts. With 500
// possible texts, slots are often shared, freed and taken again.
TEST(TXLSStringTable, CountsFollowARandomModel) {
  TXLSStringTable t;
  std::mt19937 rng(7);
  std::map<WideString, int> refs;
  std::vector<int32_t> held;
  for (int step = 0; step < 20000; ++step) {
    if (held.empty() || rng() % 3 != 0) {
      const WideString s = IndexKey(rng() % 500);
      held.push_back(t.Add(s));
      ++refs[s];
    } else {
      const size_t pick = rng() % held.size();
      // The text is read before Remove, which may empty the slot.
      const WideString s = t.GetValue(held[pick]);
      t.Remove(held[pick]);
      held.erase(held.begin() + static_cast<long>(pick));
      if (--refs[s] == 0) refs.erase(s);
    }
  }
  int total = 0;
  for (const auto& [s, n] : refs) {
    const int32_t i = t.GetHashValue(s);
    ASSERT_GT(i, 0);
    EXPECT_EQ(t.GetRefCount(i), n);
    total += n;
  }
  EXPECT_EQ(t.TotalCount(), total);
  EXPECT_EQ(t.UniqueCount(), static_cast<int32_t>(refs.size()));
}

// AddAt gives what Add gives, whichever slot it is pointed at: the slot that
// holds the text, another text's, a freed one, one reused by another text,
// none.
TEST(TXLSStringTable, AddAtAnswersAsAddForEveryHint) {
  TXLSStringTable hinted, plain;
  // Both tables go through the same steps, so that later any difference in slots or counts comes
  // from AddAt alone.
  for (TXLSStringTable* t : {&hinted, &plain}) {
    t->Add(u"a");
    t->Add(u"b");
    t->Remove(t->Add(u"gone"));
    t->Remove(2);
    t->Add(u"c");  // takes the freed slot 2
  }
  const struct {
    int32_t hint;
    const char16_t* text;
  } cases[] = {{1, u"a"}, {1, u"c"}, {2, u"c"}, {2, u"b"}, {3, u"gone"}, {0, u"a"}, {-4, u"b"}, {99, u"new"}};
  for (const auto& c : cases) {
    const int32_t slot = hinted.AddAt(c.hint, c.text);
    EXPECT_EQ(slot, plain.Add(c.text)) << c.hint << " " << WideToUtf8(c.text);
    EXPECT_EQ(hinted.GetValue(slot), c.text);
    EXPECT_EQ(hinted.GetRefCount(slot), plain.GetRefCount(slot));
  }
  EXPECT_EQ(hinted.TotalCount(), plain.TotalCount());
  EXPECT_EQ(hinted.UniqueCount(), plain.UniqueCount());
  EXPECT_EQ(hinted.Count(), plain.Count());
  const WideString longText(40000, u'q');
  const int32_t cut = hinted.Add(longText);
  // The slot holds 32767 characters and the argument 40000, so they match only if the argument is
  // cut before the comparison.
  EXPECT_EQ(hinted.AddAt(cut, longText), cut) << "the hinted text is cut as Add cuts it";
}

TEST(TXLSStringTable, OverlongTextsAreCutTo32767Characters) {
  TXLSStringTable t;
  const int32_t i = t.Add(WideString(40000, u'q'));
  EXPECT_EQ(t.GetValue(i).size(), 32767u);
  EXPECT_EQ(t.Add(WideString(32767, u'q')), i);
  WideString pair(32766, u'a');
  pair += u"\xD83D\xDE00";  // a surrogate pair straddling the limit
  // The text has 32768 units. A cut at 32767 would leave half of the pair, so the whole pair goes
  // and 32766 remain.
  EXPECT_EQ(t.GetValue(t.Add(pair)).size(), 32766u);
}

TEST(TXLSStringTable, InitExtIndexNumbersReferencedSlotsInOrder) {
  TXLSStringTable t;
  const int32_t a = t.Add(u"a");
  t.Add(u"a");
  const int32_t b = t.Add(u"b");
  const int32_t c = t.Add(u"c");
  t.Remove(b);
  t.InitExtIndex();
  // Written numbers start at 0 and skip freed slots. The two references to the first text take a
  // single number.
  EXPECT_EQ(t.GetExtIndex(a), 0);
  EXPECT_EQ(t.GetExtIndex(b), -1);
  EXPECT_EQ(t.GetExtIndex(c), 1);
}

// An independent reading of the records: the SST strings across CONTINUE
// records, and the EXTSST entries.
struct Record {
  uint16_t id;
  std::vector<uint8_t> body;
  uint32_t pos;  // stream position of the record header
};

// Joins the blobs first and then follows the record headers, so the result does not depend on how
// the writer divides its output into blobs. offset is the stream position of the first byte.
std::vector<Record> Records(const TXLSBlobList& list, uint32_t offset) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < list.Count(); ++i) {
    const TXLSBlob* p = list.Get(i);
    bytes.insert(bytes.end(), p->GetBuff(), p->GetBuff() + p->GetDataSize());
  }
  std::vector<Record> out;
  for (size_t at = 0; at + 4 <= bytes.size();) {
    const uint16_t id = static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
    const uint16_t len = static_cast<uint16_t>(bytes[at + 2] | bytes[at + 3] << 8);
    EXPECT_LE(at + 4 + len, bytes.size());
    out.push_back({id, std::vector<uint8_t>(bytes.begin() + static_cast<long>(at) + 4,
                                            bytes.begin() + static_cast<long>(at + 4 + len)),
                   offset + static_cast<uint32_t>(at)});
    at += 4 + len;
  }
  return out;
}

// Reads n bytes, lowest first: 34 12 gives 0x1234. Reading past the end throws, because at()
// checks the index.
uint32_t Le(const std::vector<uint8_t>& b, size_t at, int n) {
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = v << 8 | b.at(at + static_cast<size_t>(i));
  return v;
}

struct ParsedSST {
  uint32_t total = 0, unique = 0;
  std::vector<WideString> strings;
  std::vector<uint32_t> positions;  // stream position of each string's count
  std::vector<uint32_t> offsets;    // its offset from its record's header
  std::vector<std::pair<uint32_t, uint16_t>> ext;
  uint16_t bucket = 0;
  size_t records = 0;
};

// Walks the SST body, moving on to the next record whenever the current one is used up, then reads
// the index records. recs must begin with the SST record.
ParsedSST Parse(const std::vector<Record>& recs, uint16_t limit) {
  ParsedSST p;
  size_t r = 0;
  EXPECT_EQ(recs.at(0).id, 0x00FC);
  p.total = Le(recs[0].body, 0, 4);
  p.unique = Le(recs[0].body, 4, 4);
  // The total and unique counts take the first 8 bytes.
  size_t at = 8;
  for (uint32_t s = 0; s < p.unique; ++s) {
    // A string that begins a CONTINUE record has no extra option byte in front; that byte appears
    // only where a text is split.
    if (at == recs[r].body.size()) ++r, at = 0;
    EXPECT_EQ(recs.at(r).id, r == 0 ? 0x00FC : 0x003C);
    p.positions.push_back(recs[r].pos + 4 + static_cast<uint32_t>(at));
    // The offset includes the 4-byte record header, so the first string lies at 4 + 8 = 12.
    p.offsets.push_back(4 + static_cast<uint32_t>(at));
    const uint32_t count = Le(recs[r].body, at, 2);
    EXPECT_EQ(recs[r].body.at(at + 2), 1);
    // Two bytes of character count and one option byte, where 1 means 16-bit characters.
    at += 3;
    WideString text;
    while (text.size() < count) {
      if (at == recs[r].body.size()) {
        ++r, at = 0;
        EXPECT_EQ(recs.at(r).id, 0x003C);
        EXPECT_EQ(recs[r].body.at(at++), 1);  // option byte of the continued piece
      }
      // Both bytes must lie in the same record, so a split inside a character would throw here.
      text += static_cast<char16_t>(Le(recs[r].body, at, 2));
      at += 2;
    }
    p.strings.push_back(text);
  }
  EXPECT_EQ(at, recs[r].body.size());
  for (const Record& rec : recs) EXPECT_LE(rec.body.size(), limit);
  ++r;
  EXPECT_EQ(recs.at(r).id, 0x00FF);
  p.bucket = static_cast<uint16_t>(Le(recs[r].body, 0, 2));
  // The first index record starts with the 2-byte bucket size, so its entries begin at 2, and in
  // any further record at 0. An entry is 8 bytes, of which the position and the offset are read.
  for (size_t e = 2; r < recs.size(); ++r, e = 0) {
    for (; e + 8 <= recs[r].body.size(); e += 8) {
      p.ext.push_back({Le(recs[r].body, e, 4), static_cast<uint16_t>(Le(recs[r].body, e + 4, 2))});
    }
  }
  p.records = recs.size();
  return p;
}

TEST(TXLSStringTable, NothingReferencedWritesNothing) {
  TXLSStringTable t;
  t.Remove(t.Add(u"gone"));
  TXLSBlobList list;
  EXPECT_EQ(t.AddSSTData(list, 100), 1);
  EXPECT_EQ(list.DataSize(), 0u);
}

TEST(TXLSStringTable, LongStringIsSplitIntoAContinueRecord) {
  TXLSStringTable t;
  WideString s(5000, u'x');
  for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char16_t>(u'a' + i % 26);
  t.Add(s);
  TXLSBlobList list;
  t.AddSSTData(list, 1000);
  const auto recs = Records(list, 1000);
  ASSERT_EQ(recs.size(), 3u);
  // After 8 + 3 bytes, 8213 of the 8224 remain. That is room for 4106 whole characters with one
  // byte left over; the other 894 follow the option byte in the next record.
  EXPECT_EQ(recs[0].body.size(), 8u + 3 + 2 * 4106);
  EXPECT_EQ(recs[1].id, 0x003C);
  EXPECT_EQ(recs[1].body.size(), 1u + 2 * 894);
  const ParsedSST p = Parse(recs, 8224);
  EXPECT_EQ(p.strings, std::vector<WideString>{s});
  EXPECT_EQ(p.bucket, 8);
  ASSERT_EQ(p.ext.size(), 1u);
  // The list starts at 1000, and the string follows the 4-byte header and the 8 bytes of counts.
  EXPECT_EQ(p.ext[0].first, 1012u);
  EXPECT_EQ(p.ext[0].second, 12);
}

TEST(TXLSStringTable, NineStringsGiveTwoIndexEntries) {
  TXLSStringTable t;
  for (int i = 0; i < 9; ++i) t.Add(IndexKey(i));
  TXLSBlobList list;
  t.AddSSTData(list, 0);
  const ParsedSST p = Parse(Records(list, 0), 8224);
  // The bucket size is 8 at least, so the entries point at strings 0 and 8.
  ASSERT_EQ(p.ext.size(), 2u);
  EXPECT_EQ(p.ext[0].first, p.positions[0]);
  EXPECT_EQ(p.ext[1].first, p.positions[8]);
  EXPECT_EQ(p.total, 9u);
}

TEST(TXLSStringTable, ManyStringsRoundTripUnderBothRecordLimits) {
  for (uint16_t limit : {uint16_t{8224}, uint16_t{2080}}) {
    TXLSStringTable t;
    t.SetBiffSizeLimit(limit);
    std::mt19937 rng(limit);
    std::vector<WideString> want;
    for (int i = 0; i < 3000; ++i) {
      // Every 100th text may reach almost 9000 characters of two bytes and so span several
      // records.
      WideString s = IndexKey(i) + WideString(rng() % (i % 100 == 0 ? 9000 : 40), u'\x0416');
      want.push_back(s);
      t.Add(s);
      if (i % 3 == 0) t.Add(s);
    }
    // Free a few in the middle: the save order is the slot order of the rest.
    t.Remove(t.GetHashValue(want[10]));
    // Text 10 was added once, since 10 is not a multiple of 3, so a single Remove freed it.
    want.erase(want.begin() + 10);
    TXLSBlobList list;
    t.AddSSTData(list, 4096);
    const ParsedSST p = Parse(Records(list, 4096), limit);
    EXPECT_EQ(p.strings, want);
    EXPECT_EQ(p.unique, want.size());
    EXPECT_EQ(p.total, static_cast<uint32_t>(t.TotalCount()));
    // With 2999 texts left, 2999 / 128 + 1 = 24 strings share an entry, which makes 125 entries.
    EXPECT_EQ(p.bucket, std::max<size_t>(want.size() / 128 + 1, 8));
    ASSERT_EQ(p.ext.size(), (want.size() + p.bucket - 1) / p.bucket);
    for (size_t e = 0; e < p.ext.size(); ++e) {
      EXPECT_EQ(p.ext[e].first, p.positions[e * p.bucket]);
      EXPECT_EQ(p.ext[e].second, p.offsets[e * p.bucket]);
    }
  }
}

}  // namespace
}  // namespace rz

/*
 * Checks the byte buffer that records are built in and read from, and the list that splits long
 * data into parts of 4048 bytes. A blob read outside its data throws, whereas list calls return 1
 * or -1. Random reads, including lengths near the top of 32 bits, test that offset sums don't
 * wrap. The list tests use a known byte pattern to show that data crossing a part boundary comes
 * back in order.
 */
#include "model/xlsblob.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "platform/streams.h"

namespace rz {
namespace {

std::unique_ptr<TXLSBlob> BlobOf(std::vector<uint8_t> bytes) {
  auto b = std::make_unique<TXLSBlob>(static_cast<uint32_t>(bytes.size()));
  for (uint8_t x : bytes) b->AddByte(x);
  return b;
}

// Byte i is 7 * i modulo 256, so neighbours differ and data copied from a wrong offset shows up.
// The pattern repeats after 256 bytes.
std::vector<uint8_t> Iota(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 7);
  return v;
}

TEST(TXLSBlob, TypedAppendsAreLittleEndian) {
  TXLSBlob b(0);
  EXPECT_EQ(b.GetBuff(), nullptr);
  b.AddWord(0x1234);
  ASSERT_EQ(b.GetDataSize(), 2u);
  EXPECT_EQ(b.GetBuff()[0], 0x34);
  EXPECT_EQ(b.GetBuff()[1], 0x12);
  // The value comes first and the position second. Overwriting a word inside the data leaves the
  // size at 2.
  b.SetWord(5, 0);
  EXPECT_EQ(b.GetDataSize(), 2u);
  EXPECT_EQ(b.GetWord(0), 5);
  b.AddLong(0xA1B2C3D4);
  b.AddDouble(-2.5);
  b.AddString("hi");
  b.AddWideString(u"Ж");
  // The word takes bytes 0 to 1, the long 2 to 5, the double 6 to 13, hi 14 to 15 and the wide
  // letter 16 to 17, 18 bytes in all.
  EXPECT_EQ(b.GetLong(2), 0xA1B2C3D4u);
  EXPECT_EQ(b.GetByte(2), 0xD4);
  EXPECT_EQ(b.GetDouble(6), -2.5);
  EXPECT_EQ(b.GetString(14, 2), "hi");
  EXPECT_EQ(b.GetWideString(16, 2), u"Ж");
  EXPECT_EQ(b.GetDataSize(), 18u);
}

TEST(TXLSBlob, PositionedWritesGrowTheCapacityButNotTheData) {
  TXLSBlob b(4);
  // Writing 4 bytes at 10 needs a capacity of 14 but leaves the data size at 0. The size has to be
  // set before the value can be read, and it is cut to the capacity.
  b.SetLong(1, 10);
  EXPECT_EQ(b.GetBuffSize(), 14u);
  EXPECT_EQ(b.GetDataSize(), 0u);
  b.SetDataSize(100);
  EXPECT_EQ(b.GetDataSize(), 14u);
  EXPECT_EQ(b.GetLong(10), 1u);
  TXLSBlob c(50);
  c.SetDataSize(100);
  EXPECT_EQ(c.GetDataSize(), 50u);
}

TEST(TXLSBlob, AppendingInSmallPiecesGrowsGeometrically) {
  TXLSBlob b(0);
  int reallocations = 0;
  const uint8_t* last = nullptr;
  for (int i = 0; i < 100000; ++i) {
    b.AddByte(static_cast<uint8_t>(i));
    // Reallocations are seen as changes of address. Doubling from one byte would need 18 buffers
    // to pass 100000 bytes, while growing by 1000 at a time would need 100.
    if (b.GetBuff() != last) ++reallocations, last = b.GetBuff();
  }
  EXPECT_LT(reallocations, 40);
  EXPECT_EQ(b.GetByte(99999), static_cast<uint8_t>(99999));
}

TEST(TXLSBlob, ReadsPastTheDataRaise) {
  auto b = BlobOf({1, 2, 3});
  EXPECT_EQ(b->GetWord(1), 0x0302);
  EXPECT_THROW(b->GetWord(2), EXLSBlobError);
  EXPECT_THROW(b->GetLong(0), EXLSBlobError);
  EXPECT_THROW(b->GetByte(0xFFFFFFFF), EXLSBlobError);
  // In 32 bits 1 + 0xFFFFFFFF is 0, so a check that added the two would let this read through.
  EXPECT_THROW(b->GetString(1, 0xFFFFFFFF), EXLSBlobError);
  EXPECT_THROW(b->GetDouble(0), EXLSBlobError);
  TXLSBlob other(8);
  EXPECT_THROW(other.CopyData(*b, 2, 2), EXLSBlobError);
  EXPECT_EQ(other.GetDataSize(), 0u);
}

TEST(TXLSBlob, TextReadsCutAtTheFirstZeroUnlessAskedNotTo) {
  auto b = BlobOf({'a', 0, 0, 0, 'b', 0});
  // As wide text the same six bytes are the units a, zero and b, which is why the wide reads below
  // also stop after a.
  EXPECT_EQ(b->GetString(0, 5), "a");
  EXPECT_EQ(b->GetStringWithZero(0, 5), std::string("a\0\0\0b", 5));
  EXPECT_EQ(b->GetWideString(0, 6), u"a");
  EXPECT_EQ(b->GetWideStringWithZero(0, 6), WideString(u"a\0b", 3));
  EXPECT_EQ(b->GetWideString(0, 5), u"a");  // an odd byte count reads whole units only
}

TEST(TXLSBlob, BiffStrings) {
  struct Case {
    std::vector<uint8_t> bytes;
    bool is8bit, iswide;
    WideString want;
    uint32_t advance;
  } cases[] = {
      {{3, 0, 0, 'A', 0, 'B'}, false, true, u"A", 6},             // 8-bit, cut at the zero
      {{2, 0, 1, 0x41, 0, 0x16, 0x04}, false, true, u"A\x0416", 7},  // UTF-16LE
      {{2, 'h', 'i'}, true, false, u"hi", 3},                       // byte count, no option byte
      {{1, 0x80}, true, false, u"\x20AC", 2},                        // code page 1252
      {{0, 0, 1}, false, true, u"", 3},
  };
  for (const Case& c : cases) {
    auto b = BlobOf(c.bytes);
    uint32_t index = 0;
    EXPECT_EQ(b->GetBiffString(index, c.is8bit, c.iswide), c.want);
    // The index moves past the whole stored string, even when the text is cut at a zero: the first
    // case is 2 bytes of count, 1 option byte and 3 characters, so 6.
    EXPECT_EQ(index, c.advance);
  }
  auto z = BlobOf({3, 0, 0, 'A', 0, 'B'});
  uint32_t index = 0;
  EXPECT_EQ(z->GetBiffStringWithZero(index, false, true), WideString(u"A\0B", 3));
}

TEST(TXLSBlob, MalformedBiffStringsRaiseAndKeepTheIndex) {
  const std::vector<uint8_t> malformed[] = {
      {},                      // no count
      {5},                     // half a count
      {2, 0},                  // no option byte
      {2, 0, 1, 'a', 0, 'b'},  // UTF-16 body one byte short
      {0xFF, 0xFF, 0, 'x'},    // count far past the record
  };
  for (const auto& bytes : malformed) {
    auto b = BlobOf(bytes);
    uint32_t index = 0;
    EXPECT_THROW(b->GetBiffString(index, false, true), EXLSBlobError);
    // The index moves only after a complete read, so a caller can tell where the bad string began.
    EXPECT_EQ(index, 0u);
  }
}

// Random records read at random places: every read either succeeds inside
// the data or raises; the sanitizers see any stray access.
TEST(TXLSBlob, RandomReadsOfMalformedRecordsStayInBounds) {
  std::mt19937 rng(5);
  int raised = 0, read = 0;
  for (int round = 0; round < 3000; ++round) {
    std::vector<uint8_t> bytes(rng() % 24);
    for (auto& b : bytes) b = static_cast<uint8_t>(rng());
    auto blob = BlobOf(bytes);
    // Starts run up to 27 although a record has at most 23 bytes. Half the counts are small and
    // half are any 32-bit number, to reach both near misses and overflow.
    const uint32_t at = rng() % 28, count = rng() % 2 ? rng() % 30 : rng();
    try {
      uint32_t index = at;
      switch (rng() % 6) {
        case 0: blob->GetBiffString(index, rng() % 2, rng() % 2); break;
        case 1: blob->GetBiffStringWithZero(index, rng() % 2, true); break;
        case 2: blob->GetWideString(at, count); break;
        case 3: blob->GetString(at, count); break;
        case 4: blob->GetDouble(at); break;
        default: blob->GetWord(at); break;
      }
      ++read;
    } catch (const EXLSBlobError&) {
      ++raised;
    }
  }
  // These keep the test from passing when nearly all reads end the same way.
  EXPECT_GT(raised, 100);
  EXPECT_GT(read, 100);
}

TEST(TXLSBlobList, RandomReadsOutsideTheDataFail) {
  std::mt19937 rng(6);
  TXLSBlobList list;
  list.Append(BlobOf(Iota(9000)));
  for (int round = 0; round < 2000; ++round) {
    const uint32_t start = rng() % 10000, length = rng() % 2 ? rng() % 3000 : rng();
    std::unique_ptr<TXLSBlob> data;
    // The sum is taken in 64 bits, as start + length could wrap in 32. The start must lie inside
    // the data even for a length of 0.
    const bool inside = uint64_t{start} + length <= 9000 && start < 9000;
    ASSERT_EQ(list.GetData(start, length, data), inside ? 1 : -1) << start << " " << length;
    WideString s;
    uint32_t used = 0;
    const int rc = list.GetWideString(start, length % 5000, s, used);
    if (rc == 1) {
      EXPECT_LE(uint64_t{start} + used, 9000u);
    }
  }
}

TEST(TXLSBlob, CopiesAndFills) {
  auto src = BlobOf({1, 2, 3, 4, 5});
  TXLSBlob dst(2);
  // Source offset 1, length 3: the bytes 2, 3 and 4.
  dst.CopyData(*src, 1, 3);
  EXPECT_EQ(dst.GetDataSize(), 3u);
  EXPECT_EQ(dst.GetByte(0), 2);
  // With four arguments the third is the target position: 2 bytes from offset 0 go to 6 and 7, so
  // the size becomes 8.
  dst.CopyData(*src, 0, 6, 2);
  EXPECT_EQ(dst.GetDataSize(), 8u);
  EXPECT_EQ(dst.GetByte(7), 2);
  const uint8_t mem[] = {9, 8, 7};
  dst.CopyMem(mem, 1, 0, 2);
  EXPECT_EQ(dst.GetByte(0), 8);
  EXPECT_EQ(dst.GetByte(1), 7);
  dst.FillByte(3, 3, 0xEE);
  EXPECT_EQ(dst.GetByte(5), 0xEE);
  dst.Add(src.get());
  dst.Add(nullptr);
  EXPECT_EQ(dst.GetDataSize(), 13u);
  // Growing may move the buffer, so the copy must not read through the old source address. Bytes 0
  // to 12 reappear at 13 to 25.
  dst.CopyData(dst, 0, dst.GetDataSize(), dst.GetDataSize());  // a copy of itself, growing
  EXPECT_EQ(dst.GetDataSize(), 26u);
  EXPECT_EQ(dst.GetByte(13), 8);
  dst.Clear();
  // Clear zeroes the bytes and keeps the size, as the read still succeeds; Reset drops the size to
  // 0.
  EXPECT_EQ(dst.GetByte(0), 0);
  dst.Reset();
  EXPECT_EQ(dst.GetDataSize(), 0u);
}

TEST(TXLSBlobList, AppendFillsPartsOf4048Bytes) {
  TXLSBlobList list;
  list.Append(BlobOf(Iota(5000)));
  ASSERT_EQ(list.Count(), 2u);
  EXPECT_EQ(list.Get(0)->GetDataSize(), 4048u);
  EXPECT_EQ(list.Get(1)->GetDataSize(), 952u);
  auto extra = BlobOf(Iota(100));
  list.Append(*extra);  // kept by the caller
  EXPECT_EQ(extra->GetDataSize(), 100u);
  // The last part is filled before another is started: 952 + 100 = 1052.
  EXPECT_EQ(list.Get(1)->GetDataSize(), 1052u);
  EXPECT_EQ(list.TotalSize(), 5100u);
  EXPECT_EQ(list.Get(2), nullptr);
  // An empty blob adds no part.
  list.Append(std::make_unique<TXLSBlob>(0));
  EXPECT_EQ(list.Count(), 2u);
}

TEST(TXLSBlobList, CopyDataAcrossPartsAndItsLimits) {
  TXLSBlobList list;
  const auto bytes = Iota(9000);
  list.Append(BlobOf(bytes));
  TXLSBlob out(0);
  // The range covers three parts: 48 bytes from the first, 4048 from the second and 104 from the
  // third.
  ASSERT_EQ(list.CopyData(4000, 4200, out), 1);
  ASSERT_EQ(out.GetDataSize(), 4200u);
  for (uint32_t i = 0; i < 4200; ++i) ASSERT_EQ(out.GetByte(i), bytes[4000 + i]);

  TXLSBlobList ten;
  ten.Append(BlobOf(Iota(10)));
  TXLSBlob sink(0);
  // A zero-length copy still needs a start inside the data, so 10 fails here and 3 succeeds below.
  EXPECT_EQ(ten.CopyData(10, 0, sink), -1);
  EXPECT_EQ(ten.CopyData(9, 2, sink), -1);
  EXPECT_EQ(sink.GetDataSize(), 0u);
  EXPECT_EQ(ten.CopyData(9, 1, sink), 1);
  EXPECT_EQ(ten.CopyData(3, 0, sink), 1);
  EXPECT_EQ(sink.GetDataSize(), 1u);
}

TEST(TXLSBlobList, GetDataLeavesNullOnFailureWithoutAllocatingTheLength) {
  TXLSBlobList list;
  list.Append(BlobOf(Iota(10)));
  // Starts non-null to show that a failure clears the pointer instead of leaving the old blob.
  std::unique_ptr<TXLSBlob> data = std::make_unique<TXLSBlob>(1);
  EXPECT_EQ(list.GetData(5, 0xFFFFFFF0u, data), -1);
  EXPECT_EQ(data, nullptr);
  ASSERT_EQ(list.GetData(2, 3, data), 1);
  EXPECT_EQ(data->GetByte(0), 14);
}

TEST(TXLSBlobList, WideStringsAcrossParts) {
  TXLSBlobList list;
  TXLSBlob head(0);
  head.AddString(std::string(4047, 'x'));
  // This flag for two-byte characters is the last byte of the first part, so its text starts in
  // the second.
  head.AddByte(1);
  head.AddWideString(u"Hello");
  head.AddByte(0);
  head.AddString("abc");
  list.Append(head);
  WideString s;
  uint32_t used = 0;
  ASSERT_EQ(list.GetWideString(4047, 5, s, used), 1);
  EXPECT_EQ(s, u"Hello");
  // The flag byte counts too: 1 + 5 * 2 = 11, which puts the next string at 4047 + 11 = 4058.
  EXPECT_EQ(used, 11u);
  ASSERT_EQ(list.GetWideString(4058, 3, s, used), 1);
  EXPECT_EQ(s, u"abc");
  EXPECT_EQ(used, 4u);
  EXPECT_EQ(list.GetWideString(4058, 4, s, used), -1);
  EXPECT_EQ(list.GetWideString(9999, 1, s, used), -1);
}

TEST(TXLSBlobList, PutAppendsAndHandsBackReplacedParts) {
  TXLSBlobList list;
  TXLSBlob* lent = new TXLSBlob(0);
  lent->AddString("lent");
  // The list now owns the blob; the raw pointer is kept only to recognise it when Put hands it
  // back.
  EXPECT_EQ(list.Put(0, std::unique_ptr<TXLSBlob>(lent)), nullptr);
  EXPECT_EQ(list.TotalSize(), 4u);
  std::unique_ptr<TXLSBlob> back = list.Put(0, nullptr);
  EXPECT_EQ(back.get(), lent);
  // The slot stays in the list as null, holds no data, and makes a copy from it fail.
  EXPECT_EQ(list.Get(0), nullptr);
  EXPECT_EQ(list.DataSize(), 0u);
  TXLSBlob sink(0);
  EXPECT_EQ(list.CopyData(0, 1, sink), -1);
}

TEST(TXLSBlobList, AppendListCopiesTheOtherListsData) {
  TXLSBlobList a, b;
  a.Append(BlobOf(Iota(5000)));
  b.Append(BlobOf(Iota(10)));
  b.AppendList(a);
  EXPECT_EQ(a.Count(), 2u);
  EXPECT_EQ(b.TotalSize(), 5010u);
  // The data is repacked, not taken part by part: 10 + 4038 bytes fill the first part. Byte 10 is
  // therefore the first byte of the other list.
  EXPECT_EQ(b.Get(0)->GetDataSize(), 4048u);
  TXLSBlob out(0);
  ASSERT_EQ(b.CopyData(10, 1, out), 1);
  EXPECT_EQ(out.GetByte(0), 0);
}

// A stream that takes only its first Capacity bytes.
class TShortStream : public TMemoryStream {
 public:
  explicit TShortStream(int64_t capacity) : FCapacity(capacity) {}
  void Write(const void* buffer, int64_t count) override {
    // A write that doesn't fit is refused whole, so the size stays at the end of the last complete
    // write.
    if (GetSize() + count > FCapacity) throw EWriteError("disk full");
    TMemoryStream::Write(buffer, count);
  }

 private:
  int64_t FCapacity;
};

TEST(TXLSBlobList, WritesItsPartsAndReportsAShortWrite) {
  TXLSBlobList list;
  const auto bytes = Iota(5000);
  list.Append(BlobOf(bytes));
  TMemoryStream all;
  EXPECT_EQ(list.Write(all), 1);
  EXPECT_EQ(all.Bytes(), std::string(bytes.begin(), bytes.end()));
  TShortStream shortOne(4100);
  EXPECT_EQ(list.Write(shortOne), -1);
  // The first part fits into 4100 bytes; the second would reach 5000 and throws, which Write turns
  // into -1.
  EXPECT_EQ(shortOne.GetSize(), 4048);
  TXLSBlobList empty;
  // With no parts there is nothing to write, so even a nearly full stream gives 1.
  EXPECT_EQ(empty.Write(shortOne), 1);
  TShortStream none(0);
  EXPECT_EQ(BlobOf({1})->Write(none), -1);
}

TEST(MultiByteToWideString, ConvertsUpToTheFirstZeroByte) {
  // The length 5 is given so that the zero and the bytes after it really reach the function.
  EXPECT_EQ(MultiByteToWideString(std::string("\xC0\xE1\0zz", 5), 1251), u"\x0410\x0431");
  EXPECT_EQ(MultiByteToWideString("\x80", 1252), u"\x20AC");
  EXPECT_EQ(MultiByteToWideString("", 1252), u"");
  EXPECT_EQ(MultiByteToWideString("\xE9", 0x10000 + 1252), u"\xE9");  // only the low 16 bits count
  EXPECT_EQ(MultiByteToWideString("\xE9", 4), u"\xE9");  // an unknown code page reads as 1252
}

}  // namespace
}  // namespace rz

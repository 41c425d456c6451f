/*
 * Checks the memory and file streams for content, size, position and the exception raised on each
 * failure. Both kinds go through the same read, write and seek calls, where the position left by
 * one call decides what the next one touches. File tests that need a real file work in a fresh
 * folder that the fixture creates before and deletes after each test.
 */
#include "platform/streams.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace rz {
namespace {

class TempFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/rz-streams-XXXXXX";
    // mkdtemp replaces the X's in place, so the pattern has to be a writable array.
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    Dir = pattern;
  }
  void TearDown() override { std::system(("rm -rf '" + Dir + "'").c_str()); }
  std::string Dir;
};

TEST(MemoryStream, ReadWriteSeekAndSize) {
  TMemoryStream m;
  m.WriteBuffer("hello", 5);
  EXPECT_EQ(m.GetSize(), 5);
  EXPECT_EQ(m.GetPosition(), 5);
  m.SetPosition(1);
  char buf[8] = {};
  EXPECT_EQ(m.Read(buf, 8), 4);
  EXPECT_STREQ(buf, "ello");
  EXPECT_EQ(m.Read(buf, 8), 0);
  // Two back from the end of 5 bytes is position 3, so three bytes overwrite "lo" and grow the
  // stream to 6.
  m.Seek(-2, TSeekOrigin::soEnd);
  m.WriteBuffer("LO!", 3);
  EXPECT_EQ(m.Bytes(), "helLO!");
  m.SetPosition(8);  // writing past the end fills the gap with zeros
  m.WriteBuffer("x", 1);
  EXPECT_EQ(m.Bytes(), std::string("helLO!\0\0x", 9));
  // Shrinking below the position, 9 here, pulls it back to the new end.
  m.SetSize(2);
  EXPECT_EQ(m.GetPosition(), 2);
  EXPECT_EQ(m.Bytes(), "he");
  EXPECT_THROW(m.Seek(-3, TSeekOrigin::soCurrent), EStreamError);
  EXPECT_THROW(m.SetSize(-1), EStreamError);
}

TEST(MemoryStream, ReadBufferRaisesOnShortRead) {
  TMemoryStream m(std::string("abc"));
  char buf[4];
  EXPECT_THROW(m.ReadBuffer(buf, 4), EReadError);
  // Rewinds so the next read does not depend on where the failed one left the position.
  m.SetPosition(0);
  m.ReadBuffer(buf, 3);
  EXPECT_EQ(std::string(buf, 3), "abc");
  EXPECT_EQ(m.TakeBytes(), "abc");
  EXPECT_EQ(m.GetSize(), 0);
}

TEST(MemoryStream, CopyFromAndReadAll) {
  TMemoryStream a(std::string("0123456789"));
  TMemoryStream b;
  EXPECT_EQ(b.CopyFrom(a, 0), 10);  // 0: the whole source
  a.SetPosition(3);
  // A nonzero count copies from the source's current position, here bytes 3 and 4.
  EXPECT_EQ(b.CopyFrom(a, 2), 2);
  EXPECT_EQ(b.Bytes(), "012345678934");
  b.SetPosition(10);
  EXPECT_EQ(b.ReadAll(), "34");
  a.SetPosition(9);
  EXPECT_THROW(b.CopyFrom(a, 5), EReadError);
}

TEST_F(TempFolder, FileStreamRoundTrip) {
  const std::string name = Dir + "/a.bin";
  {
    TFileStream f(name, fmCreate);
    f.WriteBuffer("abcdef", 6);
    f.Seek(2, TSeekOrigin::soBeginning);
    f.WriteBuffer("XY", 2);
    EXPECT_EQ(f.GetSize(), 6);
    f.SetSize(5);
    // The writer is closed at the end of this block, before the file is opened again.
    f.Flush();
  }
  TFileStream r(name, fmOpenRead | fmShareDenyWrite);
  EXPECT_EQ(r.GetSize(), 5);
  EXPECT_EQ(r.ReadAll(), "abXYe");
  char c;
  EXPECT_EQ(r.Read(&c, 1), 0);
  EXPECT_THROW(r.Write("z", 1), EWriteError);  // opened for reading only
}

TEST_F(TempFolder, FileStreamOpenErrors) {
  EXPECT_THROW(TFileStream(Dir + "/missing", fmOpenRead), EFOpenError);
  EXPECT_THROW(TFileStream(Dir + "/no/such/dir/x", fmCreate), EFCreateError);
  try {
    TFileStream(Dir + "/missing", fmOpenRead);
  } catch (const EFOpenError& e) {
    EXPECT_NE(std::string(e.what()).find("missing"), std::string::npos);
  }
}

TEST_F(TempFolder, DenyWriteLocksOutWriters) {
  const std::string name = Dir + "/locked";
  // The temporary ofstream closes the file at the end of this statement, before any lock is taken.
  std::ofstream(name) << "x";
  TFileStream reader(name, fmOpenRead | fmShareDenyWrite);
  TFileStream secondReader(name, fmOpenRead | fmShareDenyWrite);  // readers may share
  EXPECT_THROW(TFileStream(name, fmOpenReadWrite), EFOpenError);
}

TEST_F(TempFolder, MemoryStreamFiles) {
  const std::string name = Dir + "/m.bin";
  TMemoryStream m(std::string("\0\1\2", 3));
  m.SaveToFile(name);
  TMemoryStream back;
  back.LoadFromFile(name);
  EXPECT_EQ(back.Bytes(), std::string("\0\1\2", 3));
  EXPECT_THROW(back.LoadFromFile(Dir + "/none"), EFOpenError);
}

}  // namespace
}  // namespace rz

namespace rz {
namespace {

TEST(FileStream, RefusesNamesTheSystemWouldCut) {
  // The explicit length keeps the embedded zero. A C call would see just "/tmp", so the name must
  // be refused rather than shortened.
  EXPECT_THROW(TFileStream(std::string("/tmp\0/x", 7), fmOpenRead), EFOpenError);
  EXPECT_THROW(TFileStream(std::string(), fmCreate), EFOpenError);
}

}  // namespace
}  // namespace rz

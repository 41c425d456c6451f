// The two text-file conversions end to end through the command-line host,
// checked against Python's codecs as an independent converter.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Decoding from cp1251 is strict, so input with the undefined byte 0x98 would make the script
// fail. In the other direction a bad UTF-8 sequence becomes U+FFFD, which cp1251 lacks, and so
// ends up as a question mark.
const char* const kPythonConverter =
    "import sys\n"
    "mode, src, dst = sys.argv[1:4]\n"
    "data = open(src, 'rb').read()\n"
    "if mode == 'to-utf8':\n"
    "    out = data.decode('cp1251').encode('utf-8')\n"
    "else:\n"
    "    out = data.decode('utf-8', 'replace').encode('cp1251', 'replace')\n"
    "open(dst, 'wb').write(out)\n";

class ConversionInterop : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the generated name over the X characters, so the pattern must be a writable
    // array and not a string literal.
    char pattern[] = "/tmp/rz-convert-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    Dir = pattern;
    Put("convert.py", kPythonConverter);
  }
  void TearDown() override { std::system(("rm -rf '" + Dir + "'").c_str()); }

  std::string Path(const std::string& leaf) const { return Dir + "/" + leaf; }
  void Put(const std::string& leaf, const std::string& bytes) const {
    // The unnamed stream closes at the end of the statement, so the bytes are in the file before a
    // command reads it. Binary mode keeps line ends unchanged.
    std::ofstream(Path(leaf), std::ios::binary) << bytes;
  }
  std::string Get(const std::string& leaf) const {
    std::ifstream in(Path(leaf), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  bool Exists(const std::string& leaf) const { return ::access(Path(leaf).c_str(), F_OK) == 0; }

  static int Shell(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // Runs the host with a Russian locale, so the ANSI code page is 1251.
  int Convert(const std::string& mode, const std::string& src, const std::string& dst = "",
              const std::string& prefix = "") const {
    // The prefix comes before env, so a wrapper such as bash -c receives the whole command as its
    // arguments.
    std::string cmd = prefix + "env LC_ALL=ru_RU.UTF-8 '" RZ_CLI_PROGRAM "' ";
    // To UTF-8 there is one name and the file is rewritten in place, so dst is ignored; to ANSI
    // there are a source and a destination.
    cmd += mode == "to-utf8" ? "convert-to-utf8 '" + Path(src) + "'" : "convert-utf8-to-ansi '" + Path(src) + "' '" + Path(dst) + "'";
    return Shell(cmd + " 2>/dev/null");
  }
  std::string Python(const std::string& mode, const std::string& src) const {
    // EXPECT is used because ASSERT can't appear in a function that returns a value.
    EXPECT_EQ(Shell("/usr/bin/python3 '" + Path("convert.py") + "' " + mode + " '" + Path(src) + "' '" +
                    Path("expected") + "'"),
              0);
    return Get("expected");
  }

  std::string Dir;
};

// Gives 254 bytes: 1 to 255 without 0x98. The zero byte is left out as well.
std::string AllCp1251Bytes() {
  std::string bytes;
  for (int b = 1; b < 256; ++b) {
    if (b != 0x98) bytes += static_cast<char>(b);  // 0x98 is undefined in cp1251
  }
  return bytes;
}

TEST_F(ConversionInterop, MatchesPythonCodecs) {
  struct Case { const char* name; const char* mode; std::string input; };
  const Case cases[] = {
      {"empty file to UTF-8", "to-utf8", ""},
      {"empty file to ANSI", "to-ansi", ""},
      {"Cyrillic to UTF-8", "to-utf8", "\xcf\xf0\xe8\xe2\xe5\xf2, \xec\xe8\xf0! \xa8\xb8 \xb9\r\n"},
      {"Cyrillic to ANSI", "to-ansi", "Привет, мир! Ёё №\r\n"},
      {"every cp1251 character", "to-utf8", AllCp1251Bytes()},
      {"UTF-8 signature", "to-ansi", "\xef\xbb\xbf\xd0\x90\xd0\xb1"},
      {"ill-formed UTF-8", "to-ansi", "a\xe2\x82z\xc0\xaf\xff\xed\xa0\x80\xf0\x9f\x98"},
      {"characters cp1251 lacks", "to-ansi", "中😀é€"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Put("in", c.input);
    // Python must run first, because the conversion to UTF-8 overwrites "in".
    const std::string expected = Python(c.mode, "in");
    ASSERT_EQ(Convert(c.mode, "in", "out"), 0);
    EXPECT_EQ(Get(std::string(c.mode) == "to-utf8" ? "in" : "out"), expected);
  }
}

TEST_F(ConversionInterop, RoundTripAndDoubleEncoding) {
  Put("all", AllCp1251Bytes());
  ASSERT_EQ(Convert("to-utf8", "all"), 0);
  ASSERT_EQ(Convert("to-ansi", "all", "back"), 0);
  EXPECT_EQ(Get("back"), AllCp1251Bytes());
  // Converting UTF-8 again takes each byte as an ANSI character.
  Put("text", "\xcf\xf0\xe8\xe2\xe5\xf2");
  ASSERT_EQ(Convert("to-utf8", "text"), 0);
  const std::string once = Get("text");
  ASSERT_EQ(Convert("to-utf8", "text"), 0);
  Put("once", once);
  // The six letters become twelve bytes after one pass, and the second pass encodes each of those
  // again. None of the twelve is 0x98, so the strict Python decoder accepts them.
  EXPECT_EQ(Get("text"), Python("to-utf8", "once"));
}

TEST_F(ConversionInterop, SameSourceAndDestinationRewritesInPlace) {
  Put("same", "Ёлка\n");
  const std::string expected = Python("to-ansi", "same");
  ASSERT_EQ(Convert("to-ansi", "same", "same"), 0);
  EXPECT_EQ(Get("same"), expected);
  // Spelling out the bytes checks the result without relying on Python.
  EXPECT_EQ(Get("same"), "\xa8\xeb\xea\xe0\n");
}

TEST_F(ConversionInterop, UnreadableSourceWritesNothing) {
  EXPECT_EQ(Convert("to-utf8", "missing"), 1);
  EXPECT_FALSE(Exists("missing"));
  EXPECT_EQ(Convert("to-ansi", "missing", "out"), 1);
  EXPECT_FALSE(Exists("out"));
}

TEST_F(ConversionInterop, UnwritableDestinationLeavesSourceIntact) {
  // Byte 0xC6 is a Cyrillic letter that takes two bytes in UTF-8. The 600-byte source fits in
  // bash's 1024-byte limit unit and the 1200-byte result does not. Ignoring XFSZ, which lasts
  // across exec, turns the overrun into a write error instead of a fatal signal.
  const std::string source(600, '\xc6');  // 1200 bytes once converted
  Put("big", source);
  // A file-size limit of one block makes the write fail halfway, like a full disk.
  EXPECT_EQ(Convert("to-utf8", "big", "", "bash -c \"trap '' XFSZ; ulimit -f 1; exec \\$0 \\\"\\$@\\\"\" "), 1);
  EXPECT_EQ(Get("big"), source);
  Put("utf8", "Жж");
  // The folder does not exist, so the destination can't be created.
  EXPECT_EQ(Convert("to-ansi", "utf8", "no-folder/out"), 1);
  EXPECT_EQ(Get("utf8"), "Жж");
}

}  // namespace

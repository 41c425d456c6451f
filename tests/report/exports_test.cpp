// The library as a host loads it: the shared object, its exported names and
// the string ABI of its entry points.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <rozevuzizo.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

using ConvertToUtf8Fn = void (*)(uint32_t, uint32_t, RzChar*);
using ConvertToAnsiFn = void (*)(uint32_t, uint32_t, RzChar*, RzChar*);
using ReportTableFn = void (*)(uint32_t, RzChar*, RzChar*, RzChar*, RzChar*, RzChar*, RzChar*, RzChar*, uint32_t,
                               uint32_t);
using ReportStringFn = void (*)(uint32_t, RzChar*, RzChar*, RzChar*, RzChar*, RzChar*, RzChar*, RzChar*, RzChar*,
                                RzChar*, uint32_t);
using SucceededFn = int32_t (*)();

// A string laid out as a constant of the host: count -1, never freed.
template <size_t N>
struct ConstantString {
  // The tests pass the address of Chars alone, so the count and length are reachable only through
  // the memory in front of it. Keep the two members adjacent and in this order.
  RzStringHeader Header;
  RzChar Chars[N];
};

// The default length is N - 1, which leaves out the terminating zero of the literal: u"srv" has N
// = 4 and length 3.
template <size_t N>
ConstantString<N> MakeConstant(const char16_t (&text)[N], uint16_t codePage = 1200, uint16_t elemSize = 2,
                               int32_t length = N - 1) {
  ConstantString<N> s{{codePage, elemSize, RZ_STRING_CONSTANT, length}, {}};
  // The loop runs to N, so the terminating zero is copied as well.
  for (size_t i = 0; i < N; ++i) s.Chars[i] = text[i];
  return s;
}

// Loads the library once for the suite and looks the entry points up by name before each test, the
// way a host without link-time binding does. Each test gets a temporary folder of its own.
class ExportsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // RTLD_NOW makes an unresolved symbol fail the load here instead of at a first call.
    // RTLD_LOCAL keeps the library's names out of the global scope, so they are reached through
    // dlsym.
    Library = ::dlopen(RZ_SHARED_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(Library, nullptr) << ::dlerror();
  }
  void SetUp() override {
    // With glibc a null handle means the default search scope, so dlsym would look in the wrong
    // place instead of failing.
    ASSERT_NE(Library, nullptr);
    ToUtf8 = Symbol<ConvertToUtf8Fn>("ConvertToUTF8");
    ToAnsi = Symbol<ConvertToAnsiFn>("ConvertUTF8toAnsi");
    Table = Symbol<ReportTableFn>("ReportExcelTable");
    String = Symbol<ReportStringFn>("ReportExcelString");
    Succeeded = Symbol<SucceededFn>("RozevuzizoLastCallSucceeded");
    // mkdtemp replaces the X characters in place, which needs a writable array; Dir is taken from
    // it afterwards.
    char pattern[] = "/tmp/rz-exports-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    Dir = pattern;
  }
  // Runs after a failed SetUp too; Dir may then be empty, and the command removes nothing.
  void TearDown() override { std::system(("rm -rf '" + Dir + "'").c_str()); }

  template <class F>
  static F Symbol(const char* name) {
    // dlsym knows nothing of types, so the function aliases above have to match the declarations
    // in the public header.
    return reinterpret_cast<F>(::dlsym(Library, name));
  }
  // A file that cannot be opened reads as an empty string.
  static std::string Read(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string Write(const std::string& leaf, const std::string& bytes) const {
    const std::string name = Dir + "/" + leaf;
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the library opens it.
    std::ofstream(name, std::ios::binary) << bytes;
    return name;
  }

  static void* Library;
  ConvertToUtf8Fn ToUtf8 = nullptr;
  ConvertToAnsiFn ToAnsi = nullptr;
  ReportTableFn Table = nullptr;
  ReportStringFn String = nullptr;
  SucceededFn Succeeded = nullptr;
  std::string Dir;
};
void* ExportsTest::Library = nullptr;

// Compares whole sets, so an extra export fails the test just as a missing one does.
TEST_F(ExportsTest, ExportsExactlyTheEntryPoints) {
  FILE* nm = ::popen("nm -D --defined-only '" RZ_SHARED_LIBRARY "'", "r");
  ASSERT_NE(nm, nullptr);
  std::set<std::string> names;
  char line[512];
  while (std::fgets(line, sizeof line, nm)) {
    std::istringstream fields(line);
    std::string address, type, name;
    // nm prints address, type and name; a line with fewer fields leaves name empty and is skipped.
    fields >> address >> type >> name;
    if (!name.empty()) names.insert(name);
  }
  ASSERT_EQ(::pclose(nm), 0);
  const std::set<std::string> expected = {"ConvertToUTF8", "ConvertUTF8toAnsi", "ReportExcelString",
                                          "ReportExcelTable", "RozevuzizoLastCallSucceeded",
                                          "RzSetAnswersFile", "RzSetOpenProgram", "RzSetUiCallbacks"};
  EXPECT_EQ(names, expected);
}

TEST_F(ExportsTest, ReferenceCountsAreRestoredAndNothingIsFreed) {
  const std::string file = Write("a.txt", "plain ascii");
  // A new string starts with one reference. The count is compared after the call, so the library
  // may take references while it runs as long as it gives them back.
  RzChar* name = RzStringFromUtf8(file.c_str());
  RzStringAddRef(name);  // the host holds two references
  ToUtf8(0, 0, name);
  EXPECT_EQ(Succeeded(), 1);
  EXPECT_EQ(RzStringHeaderOf(name)->RefCount, 2);
  RzStringRelease(name);
  EXPECT_EQ(RzStringHeaderOf(name)->RefCount, 1);
  ToUtf8(0, 0, name);  // with the host's last reference: still not freed by the library
  EXPECT_EQ(RzStringHeaderOf(name)->RefCount, 1);
  EXPECT_EQ(RzStringLength(name), static_cast<int32_t>(file.size()));
  RzStringRelease(name);  // ASan reports a double free if the library had freed it
  EXPECT_EQ(Read(file), "plain ascii");
}

TEST_F(ExportsTest, ConstantStringsKeepTheirCount) {
  const std::string file = Write("c.txt", "x");
  std::u16string wide(file.begin(), file.end());
  // Chars starts zeroed, and wide.copy writes no terminator, so the path has to stay shorter than
  // 256 characters to remain terminated.
  ConstantString<256> name{{1200, 2, RZ_STRING_CONSTANT, static_cast<int32_t>(wide.size())}, {}};
  wide.copy(name.Chars, wide.size());
  ToUtf8(0, 0, name.Chars);
  EXPECT_EQ(Succeeded(), 1);
  EXPECT_EQ(name.Header.RefCount, RZ_STRING_CONSTANT);
  auto server = MakeConstant(u"srv");
  // One string stands for nine arguments, so an unbalanced reference on one of them would show in
  // its count. Whether the report succeeds does not matter here.
  String(1, server.Chars, server.Chars, server.Chars, server.Chars, server.Chars, server.Chars, server.Chars,
         server.Chars, server.Chars, 1);
  EXPECT_EQ(server.Header.RefCount, RZ_STRING_CONSTANT);
}

TEST_F(ExportsTest, NullPointersAreEmptyStrings) {
  ToUtf8(0, 0, nullptr);  // an empty file name cannot be opened
  EXPECT_EQ(Succeeded(), 0);
  ToAnsi(0, 0, nullptr, nullptr);
  EXPECT_EQ(Succeeded(), 0);
  // An empty server and database name no report bank: the call runs and fails.
  ::testing::internal::CaptureStderr();
  // The capture spans both report calls, so the search at the end shows that at least one of them
  // wrote the connection message.
  Table(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0);
  EXPECT_EQ(Succeeded(), 0);
  String(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
  EXPECT_EQ(Succeeded(), 0);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("Не удалось подключиться к базе"), std::string::npos);
}

TEST_F(ExportsTest, RefusesHeadersThatAreNotUtf16Strings) {
  // These bytes are not valid UTF-8, so finding them unchanged shows that no conversion took
  // place.
  const std::string file = Write("keep.txt", "\xe9t\xe9");
  std::u16string wide(file.begin(), file.end());
  struct Case { uint16_t codePage, elemSize; int32_t length; };
  // Each case breaks one header rule: the code page, the element size or a negative length. Length
  // 0 in a case stands for the real length of the path.
  for (const Case& c : {Case{1252, 2, 0}, Case{1200, 1, 0}, Case{1200, 2, -1}, Case{65001, 2, 0}}) {
    // A count of 5 is neither the constant marker nor near zero, so a stray reference or release
    // would be visible.
    ConstantString<256> name{{c.codePage, c.elemSize, 5, c.length ? c.length : static_cast<int32_t>(wide.size())}, {}};
    wide.copy(name.Chars, wide.size());
    ToUtf8(0, 0, name.Chars);
    EXPECT_EQ(Succeeded(), 0) << c.codePage << " " << c.elemSize << " " << c.length;
    EXPECT_EQ(name.Header.RefCount, 5);  // not touched
    EXPECT_EQ(Read(file), "\xe9t\xe9");
    Table(0, name.Chars, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0);
    EXPECT_EQ(Succeeded(), 0);
    EXPECT_EQ(name.Header.RefCount, 5);
  }
}

TEST_F(ExportsTest, ReportCallsReleaseEveryString) {
  RzChar* s[9];
  for (auto& p : s) p = RzStringFromUtf8("value");
  // The table call takes the first seven strings and the string call takes nine, so s[0] to s[6]
  // pass through both and still must end with one reference.
  Table(7, s[0], s[1], s[2], s[3], s[4], s[5], s[6], 1, 1);
  String(7, s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7], s[8], 1);
  for (auto* p : s) {
    EXPECT_EQ(RzStringHeaderOf(p)->RefCount, 1);
    RzStringRelease(p);
  }
}

}  // namespace

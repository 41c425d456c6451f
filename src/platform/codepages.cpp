/*
 * Converts text between bytes in a numbered code page and UTF-16 through ICU. Each conversion
 * opens its own converter under the name IcuName gives the number, chooses what replaces
 * unmappable input, converts the whole text into a buffer with room to spare and cuts the result
 * to the length ICU reports. The ANSI functions take their number from one process-wide atomic
 * value, which starts from the locale and can be replaced at run time.
 */
#include "platform/codepages.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ucnv_err.h>

#include <atomic>
#include <memory>

#include "platform/formatsettings.h"

namespace rz {

namespace {

struct ConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

// Numbers without a rule of their own become "ibm-N", so 866 gives "ibm-866"; whether such a
// converter exists is left to ucnv_open.
std::string IcuName(int codePage) {
  switch (codePage) {
    case CP_UTF8: return "UTF-8";
    case CP_UTF16LE: return "UTF-16LE";
    case 1201: return "UTF-16BE";
    case 20127: return "US-ASCII";
    case 10000: return "macintosh";
    case 28591: return "ISO-8859-1";
    case 20866: return "KOI8-R";
    case 21866: return "KOI8-U";
    case 932: return "windows-932";
    case 936: return "windows-936";
    case 949: return "windows-949";
    case 950: return "windows-950";
    default:
      if (codePage >= 1250 && codePage <= 1258) return "windows-" + std::to_string(codePage);
      // 28592 gives ISO-8859-2 and 28605 gives ISO-8859-15.
      if (codePage >= 28592 && codePage <= 28605) return "ISO-8859-" + std::to_string(codePage - 28590);
      return "ibm-" + std::to_string(codePage);
  }
}

ConverterPtr OpenConverter(int codePage) {
  UErrorCode status = U_ZERO_ERROR;
  ConverterPtr c(ucnv_open(IcuName(codePage).c_str(), &status));
  if (U_FAILURE(status)) c.reset();
  return c;
}

ConverterPtr RequireConverter(int codePage) {
  ConverterPtr c = OpenConverter(codePage);
  if (!c) throw EConvertError("Code page " + std::to_string(codePage) + " is not supported");
  return c;
}

// ICU's own substitution skips default-ignorable characters (U+FEFF, U+200B)
// that a code page lacks; Windows writes the default character for them too.
void SubstituteEveryUnmapped(const void*, UConverterFromUnicodeArgs* args, const UChar*, int32_t, UChar32,
                             UConverterCallbackReason reason, UErrorCode* status) {
  // Higher reasons are notices that the converter is reset, closed or cloned. They carry no
  // character, so writing a substitute for them would add stray output.
  if (reason > UCNV_IRREGULAR) return;
  *status = U_ZERO_ERROR;
  ucnv_cbFromUWriteSub(args, 0, status);
}

// Being local to the function, the value is set up at the first call, so static initialisers
// elsewhere can use it in any order.
std::atomic<int>& AnsiCodePage() {
  static std::atomic<int> cp{AnsiCodePageForLocale(ProcessLocaleName("LC_CTYPE"))};
  return cp;
}

}  // namespace

// "ru_RU.UTF-8" is cut to "ru" and gives 1251. Serbian is the one language checked further:
// "sr_RS@latin" gives 1252.
int AnsiCodePageForLocale(const std::string& localeName) {
  const std::string language = localeName.substr(0, localeName.find_first_of("_.@-"));
  for (const char* cyrillic : {"ru", "uk", "be", "bg", "mk", "sr", "kk", "ky", "tt", "mn"}) {
    if (language == cyrillic && !(language == "sr" && localeName.find("latin") != std::string::npos)) return 1251;
  }
  return 1252;
}

int GetAnsiCodePage() { return AnsiCodePage().load(); }
void SetAnsiCodePage(int codePage) { AnsiCodePage().store(codePage); }

bool IsCodePageSupported(int codePage) { return OpenConverter(codePage) != nullptr; }

WideString CodePageToWide(std::string_view bytes, int codePage) {
  ConverterPtr c = RequireConverter(codePage);
  UErrorCode status = U_ZERO_ERROR;
  ucnv_setToUCallBack(c.get(), UCNV_TO_U_CALLBACK_SUBSTITUTE, nullptr, nullptr, nullptr, &status);
  WideString out(bytes.size() * 2 + 4, u'\0');
  // ICU functions do nothing when status already holds an error, so it is cleared before the
  // conversion itself.
  status = U_ZERO_ERROR;
  const int32_t n = ucnv_toUChars(c.get(), reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()),
                                  bytes.data(), static_cast<int32_t>(bytes.size()), &status);
  if (U_FAILURE(status)) throw EConvertError("Cannot decode text in code page " + std::to_string(codePage));
  out.resize(static_cast<size_t>(n));
  return out;
}

RawByteString WideToCodePage(std::u16string_view text, int codePage) {
  ConverterPtr c = RequireConverter(codePage);
  UErrorCode status = U_ZERO_ERROR;
  ucnv_setSubstChars(c.get(), "?", 1, &status);
  ucnv_setFromUCallBack(c.get(), SubstituteEveryUnmapped, nullptr, nullptr, nullptr, &status);
  // Turns off ICU's one-way fallback mappings, so that a character with merely a near match
  // becomes '?' instead of a lookalike.
  ucnv_setFallback(c.get(), false);
  // The worst case per UTF-16 unit plus some slack: for UTF-8, at 3 bytes a unit, 10 units reserve
  // 38 bytes.
  RawByteString out(text.size() * static_cast<size_t>(ucnv_getMaxCharSize(c.get())) + 8, '\0');
  status = U_ZERO_ERROR;
  const int32_t n = ucnv_fromUChars(c.get(), out.data(), static_cast<int32_t>(out.size()),
                                    reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()),
                                    &status);
  if (U_FAILURE(status)) throw EConvertError("Cannot encode text in code page " + std::to_string(codePage));
  out.resize(static_cast<size_t>(n));
  return out;
}

WideString AnsiToWide(std::string_view bytes) { return CodePageToWide(bytes, GetAnsiCodePage()); }
RawByteString WideToAnsi(std::u16string_view text) { return WideToCodePage(text, GetAnsiCodePage()); }
WideString Utf8BytesToWide(std::string_view bytes) { return CodePageToWide(bytes, CP_UTF8); }

}  // namespace rz

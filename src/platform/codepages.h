// 8-bit text in Windows code pages, through ICU converters. Decoding never
// fails (bytes a code page does not define become U+FFFD, or the C1 control
// where the Windows table maps it); encoding puts the Windows default
// character '?' for what the code page cannot represent.
#pragma once

#include <string_view>

#include "platform/sysutils.h"

namespace rz {

constexpr int CP_UTF8 = 65001;
constexpr int CP_UTF16LE = 1200;

// The system's ANSI code page: from the locale as Windows maps it (Russian,
// Ukrainian, Belarusian, Bulgarian, Serbian Cyrillic locales 1251, otherwise
// 1252) until a host or test sets it.
int GetAnsiCodePage();
void SetAnsiCodePage(int codePage);
int AnsiCodePageForLocale(const std::string& localeName);

// Raises EConvertError for a code page that ICU does not know.
WideString CodePageToWide(std::string_view bytes, int codePage);
RawByteString WideToCodePage(std::u16string_view text, int codePage);
bool IsCodePageSupported(int codePage);

WideString AnsiToWide(std::string_view bytes);
RawByteString WideToAnsi(std::u16string_view text);

// UTF-8 with ill-formed sequences replaced by U+FFFD, one per maximal
// ill-formed subpart; a leading signature is kept as U+FEFF.
WideString Utf8BytesToWide(std::string_view bytes);

}  // namespace rz

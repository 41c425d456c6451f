/* Public C interface of the report library.
 *
 * Strings cross the interface as pointers to the first UTF-16 character of a
 * reference-counted string; a 12-byte header precedes the characters:
 *   uint16 code page (1200), uint16 character size (2),
 *   int32 reference count (-1 for a constant that is never freed),
 *   int32 length in characters (no terminator counted).
 * A null pointer is the empty string. The library takes a reference on each
 * string for the time of a call and releases it before returning; a string
 * whose count falls to 0 is freed with the C allocator (free). The helpers
 * below make and release such strings with malloc and free.
 *
 * Booleans are read from the low byte of their 32-bit argument; window
 * handles are 32-bit values. No call returns a result; a host learns whether
 * its last call on this thread succeeded from RozevuzizoLastCallSucceeded.
 * Report calls must not overlap: a report call made while another one runs
 * is refused with an error message. */
#ifndef ROZEVUZIZO_H
#define ROZEVUZIZO_H

#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#ifndef __cplusplus
#include <uchar.h>
#endif

#if defined(RZ_BUILDING_LIBRARY)
#define RZ_API __attribute__((visibility("default")))
#else
#define RZ_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef char16_t RzChar;

typedef struct RzStringHeader {
  uint16_t CodePage;
  uint16_t ElemSize;
  int32_t RefCount;
  int32_t Length;
} RzStringHeader;

#define RZ_STRING_CODE_PAGE 1200
#define RZ_STRING_CONSTANT (-1)

/* Builds a report for each loop row of the user's stored parameters. */
RZ_API void ReportExcelTable(uint32_t hostHandle, RzChar* server, RzChar* database, RzChar* userName,
                             RzChar* password, RzChar* templatePath, RzChar* reportPath, RzChar* reportName,
                             uint32_t showProgress, uint32_t openResult);
/* Builds one report file named reportFile with paramString as parameter "str". */
RZ_API void ReportExcelString(uint32_t hostHandle, RzChar* server, RzChar* database, RzChar* userName,
                              RzChar* password, RzChar* templatePath, RzChar* reportPath, RzChar* reportName,
                              RzChar* reportFile, RzChar* paramString, uint32_t openResult);
/* Rewrites a file from the ANSI code page to UTF-8 (no signature); the first
 * two arguments are not read. A failed write leaves the file untouched. */
RZ_API void ConvertToUTF8(uint32_t unused1, uint32_t unused2, RzChar* fileName);
/* Writes the text of a UTF-8 file in the ANSI code page to a second file. */
RZ_API void ConvertUTF8toAnsi(uint32_t unused1, uint32_t unused2, RzChar* sourceFileName, RzChar* destFileName);
/* 1 when the last call of this thread into the library succeeded, else 0. */
RZ_API int32_t RozevuzizoLastCallSucceeded(void);

/* ---- string helpers for hosts ---- */

static inline RzStringHeader* RzStringHeaderOf(const RzChar* s) {
  return (RzStringHeader*)((char*)(uintptr_t)s - sizeof(RzStringHeader));
}

/* A new string of `length` characters copied from `text`, count 1; NULL for
 * an empty text or when memory runs out. */
static inline RzChar* RzStringFromUtf16(const RzChar* text, int32_t length) {
  if (length <= 0) return NULL;
  RzStringHeader* h = (RzStringHeader*)malloc(sizeof(RzStringHeader) + ((size_t)length + 1) * sizeof(RzChar));
  if (!h) return NULL;
  h->CodePage = RZ_STRING_CODE_PAGE;
  h->ElemSize = sizeof(RzChar);
  h->RefCount = 1;
  h->Length = length;
  RzChar* chars = (RzChar*)(h + 1);
  memcpy(chars, text, (size_t)length * sizeof(RzChar));
  chars[length] = 0;
  return chars;
}

/* A new string from zero-terminated UTF-8; ill-formed bytes become U+FFFD. */
static inline RzChar* RzStringFromUtf8(const char* utf8) {
  if (!utf8 || !*utf8) return NULL;
  size_t n = strlen(utf8), i = 0, out = 0;
  RzChar* buf = (RzChar*)malloc((n + 1) * sizeof(RzChar));
  if (!buf) return NULL;
  while (i < n) {
    const unsigned char b = (unsigned char)utf8[i++];
    uint32_t cp = 0xFFFD, min = 0;
    int extra = b < 0x80 ? 0 : b >= 0xC2 && b <= 0xDF ? 1 : b >= 0xE0 && b <= 0xEF ? 2 : b >= 0xF0 && b <= 0xF4 ? 3 : -1;
    if (extra == 0) cp = b;
    if (extra > 0) {
      uint32_t v = b & (0x3F >> extra);
      size_t j = i;
      int k = 0;
      for (; k < extra && j < n && ((unsigned char)utf8[j] & 0xC0) == 0x80; ++k, ++j) v = v << 6 | (utf8[j] & 0x3F);
      min = extra == 1 ? 0x80 : extra == 2 ? 0x800 : 0x10000;
      if (k == extra && v >= min && v <= 0x10FFFF && (v < 0xD800 || v > 0xDFFF)) cp = v, i = j;
    }
    if (cp >= 0x10000) {
      buf[out++] = (RzChar)(0xD800 + ((cp - 0x10000) >> 10));
      buf[out++] = (RzChar)(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      buf[out++] = (RzChar)cp;
    }
  }
  RzChar* s = RzStringFromUtf16(buf, (int32_t)out);
  free(buf);
  return s;
}

static inline int32_t RzStringLength(const RzChar* s) { return s ? RzStringHeaderOf(s)->Length : 0; }

static inline void RzStringAddRef(RzChar* s) {
  if (s && RzStringHeaderOf(s)->RefCount != RZ_STRING_CONSTANT) __atomic_add_fetch(&RzStringHeaderOf(s)->RefCount, 1, __ATOMIC_SEQ_CST);
}

/* Drops one reference; frees the string when none is left. Constants and NULL
 * are left alone. */
static inline void RzStringRelease(RzChar* s) {
  if (!s || RzStringHeaderOf(s)->RefCount == RZ_STRING_CONSTANT) return;
  if (__atomic_sub_fetch(&RzStringHeaderOf(s)->RefCount, 1, __ATOMIC_SEQ_CST) == 0) free(RzStringHeaderOf(s));
}

#ifdef __cplusplus
}
#endif

#endif

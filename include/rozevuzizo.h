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

/* ---- Host callbacks for the library's windows --------------------------------
 * A host that shows the library's windows itself installs these callbacks; a
 * NULL member keeps the library's own behaviour for that window (text on
 * stderr). Texts are UTF-8 and valid only during the call. owner is the
 * window handle the host passed to the report call. */
typedef enum RzMessageType { RZ_MT_ERROR = 0, RZ_MT_WARNING = 1, RZ_MT_INFORMATION = 2, RZ_MT_CONFIRMATION = 3 } RzMessageType;
typedef enum RzButton { RZ_BTN_OK = 0, RZ_BTN_CANCEL = 1, RZ_BTN_YES = 2, RZ_BTN_NO = 3, RZ_BTN_CLOSE = 4 } RzButton;
typedef enum RzProgressEvent { RZ_PROGRESS_SHOW = 0, RZ_PROGRESS_UPDATE = 1, RZ_PROGRESS_CLOSE = 2 } RzProgressEvent;

/* Sets the answer of the dialog field name (see show_dialog); returns 1 when
 * it fits the field, 0 when there is no such field or row. */
typedef int (*RzDialogAnswerProc)(void* answer_token, const char* name, const char* value);

typedef struct RzUiCallbacks {
  void* context; /* passed back to every callback */
  /* A modal message box; buttons lists the RzButton codes offered, the first
   * being the default. Returns the code of the button pressed. */
  int (*message_box)(void* context, uint32_t owner, int type, const char* text,
                     const int* buttons, int button_count);
  /* The progress window: shown once, updated, closed. */
  void (*progress)(void* context, uint32_t owner, int event, const char* caption,
                   const char* report_name, const char* file_label, int min, int max, int position);
  /* Lets the host process its pending window messages. */
  void (*process_messages)(void* context);
  /* A modal dialog, described as a JSON object {"caption", "fields": [{"name",
   * "caption", "kind", "value", "columns", "shown", "rows", "key", "selected"}]}
   * with kind one of text, integer, number, date, time, datetime, boolean,
   * choice, multichoice. The host calls answer(answer_token, name, value) for
   * each field it changes (for a choice: the row's key text or "#n" for its
   * n-th row, one call per row of a multichoice) and returns 1 for OK, 0 for
   * Cancel. When OK is refused, a message box says why and the dialog is shown
   * again. */
  int (*show_dialog)(void* context, uint32_t owner, const char* dialog_json,
                     RzDialogAnswerProc answer, void* answer_token);
} RzUiCallbacks;

/* Installs the callbacks (copied); NULL returns to the library's own choice:
 * a terminal when stdin and stderr are terminals, else text on stderr. */
RZ_API void RzSetUiCallbacks(const RzUiCallbacks* callbacks);
/* Answers the library's windows from an answers file, given in advance:
 * UTF-8 lines "name=value" (the answer for the dialog field of that name; for
 * a choice, the row's key or "#n" for its n-th row), "ok" or "cancel" (press
 * that button; answers after the last ones are a final OK), "#" comments.
 * Message boxes are answered with their default button and also written to
 * stderr. Returns 1, or 0 when the file cannot be read or is malformed (the
 * reason is written to stderr). */
RZ_API int RzSetAnswersFile(const char* path);

typedef enum RzOpenKind { RZ_OPEN_SPREADSHEET = 0, RZ_OPEN_WORD_PROCESSOR = 1, RZ_OPEN_SHELL = 2, RZ_OPEN_EDITOR = 3 } RzOpenKind;
/* The program that results of a kind are opened with (a name looked up in
 * PATH, or a path); NULL or "" restores the default, xdg-open. */
RZ_API void RzSetOpenProgram(int kind, const char* program);

#ifdef __cplusplus
}
#endif

#endif

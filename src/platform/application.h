// The application object: holds the window handle that owns the library's
// windows (dialogs, progress window, message boxes). The exports put the
// host's window here for the time of a call and restore it afterwards.
#pragma once

#include <cstdint>

namespace rz {

// A window handle as hosts pass it: a 32-bit value, 0 for none.
using HWND = uint32_t;

class TApplication {
 public:
  HWND GetHandle() const { return FHandle; }
  void SetHandle(HWND handle) { FHandle = handle; }

 private:
  HWND FHandle = 0;
};

// The process's one application object.
TApplication& Application();

}  // namespace rz

/*
 * Holds the one Win32 call table, shared by reference.
 */
#include "win32_calls.h"

namespace tagsplice {

Win32Calls& win32Calls() {
  static Win32Calls calls;
  return calls;
}

}  // namespace tagsplice

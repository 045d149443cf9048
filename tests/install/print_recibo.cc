// A host program built outside the source tree against the installed package (with
// find_package(tolmreports) or with pkg-config): it links libtolmreports, calls PrintRecibo on
// the exchange folder that TOLMREPORTS_FOLDER names and prints what happened. Exits 0 when
// the call returned, 1 when it raised the library's error.
#include <cstdio>

#include "tolmreports.h"

int main() {
  try {
    PrintRecibo();
  } catch (const tolmreports::Error& e) {
    std::printf("PrintRecibo failed: %s\n", e.what());
    return 1;
  }
  std::printf("PrintRecibo returned\n");
  return 0;
}

// What every fuzz target shares; included once by each target's source.
#ifndef TOLMREPORTS_FUZZ_FUZZ_SUPPORT_H_
#define TOLMREPORTS_FUZZ_FUZZ_SUPPORT_H_

// fontconfig keeps the patterns of the fonts that cairo has resolved in caches that live
// until the process ends; LeakSanitizer cannot see the pointers to them. Their size is fixed
// per font, not per input (see tests/sanitizer_suppressions_test.cc).
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}

#endif  // TOLMREPORTS_FUZZ_FUZZ_SUPPORT_H_

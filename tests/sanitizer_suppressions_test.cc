// Leak reports that the sanitizer build of the tests leaves out: the one place for them in
// the test binary. fontconfig keeps the patterns of the fonts that cairo has resolved in
// caches that live until the process ends; LeakSanitizer cannot see the pointers to them
// and reports them as leaks. Their size is fixed per font, not per drawing.
// Visible by default: the sanitizer runtime looks the hook up by name.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}

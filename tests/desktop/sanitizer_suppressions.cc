// Leak reports that the sanitizer build of the desktop tests leaves out. GTK, GLib and the
// libraries under them (fontconfig, Pango, the X client library, CUPS's GTK back end) keep
// type registrations, caches and the display connection until the process ends, which
// LeakSanitizer reports as leaks; their size is fixed per process, not per window.
// Visible by default: the sanitizer runtime looks the hook up by name.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libglib-2.0.so\n"
         "leak:libgobject-2.0.so\n"
         "leak:libgio-2.0.so\n"
         "leak:libgtk-3.so\n"
         "leak:libgdk-3.so\n"
         "leak:libpango\n"
         "leak:libX11.so\n"
         "leak:libcups.so\n"
         "leak:libprintbackend\n"
         "leak:libatk\n";
}

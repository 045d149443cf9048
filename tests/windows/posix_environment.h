// The POSIX environment calls that the tests of the core use, for the Windows build of the
// tests (force-included there). _putenv_s changes the C runtime's copy and the process's
// environment block, which is what the library reads (GetEnvironmentVariableW).
#ifndef TOLMREPORTS_TESTS_WINDOWS_POSIX_ENVIRONMENT_H_
#define TOLMREPORTS_TESTS_WINDOWS_POSIX_ENVIRONMENT_H_

#include <stdlib.h>

#ifdef __cplusplus
inline int setenv(const char* name, const char* value, int overwrite) {
  if (!overwrite && getenv(name) != nullptr) return 0;
  // An empty value removes the variable on Windows; the library reads an empty variable as
  // unset anyway, so the tests see the same outcome.
  return _putenv_s(name, value) == 0 ? 0 : -1;
}
// A path's c_str() is wide on Windows.
inline int setenv(const char* name, const wchar_t* value, int overwrite) {
  if (!overwrite && getenv(name) != nullptr) return 0;
  wchar_t wide_name[256];
  size_t i = 0;
  for (; name[i] != '\0' && i + 1 < sizeof wide_name / sizeof wide_name[0]; ++i) wide_name[i] = static_cast<unsigned char>(name[i]);
  wide_name[i] = L'\0';
  return _wputenv_s(wide_name, value) == 0 ? 0 : -1;
}
inline int unsetenv(const char* name) { return _putenv_s(name, "") == 0 ? 0 : -1; }
#endif

#endif  // TOLMREPORTS_TESTS_WINDOWS_POSIX_ENVIRONMENT_H_

// Helpers shared by the device tests: a temporary folder, and running a poppler tool on a
// file to read what it says (the shared test helpers, under the names these tests use).
#ifndef TOLMREPORTS_TESTS_RENDER_RENDER_TEST_UTIL_H_
#define TOLMREPORTS_TESTS_RENDER_RENDER_TEST_UTIL_H_

#include "testing/test_support.h"

namespace tolmreports::render {

using test::CommandOutput;
using test::TempDir;

}  // namespace tolmreports::render

#endif  // TOLMREPORTS_TESTS_RENDER_RENDER_TEST_UTIL_H_

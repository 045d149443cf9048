// The command-line host: runs the library's entry points on an exchange folder.
#include <cstdio>
#include <cstring>

namespace {

constexpr const char kUsage[] =
    "usage: tolmreports run <EntryPoint> [--folder DIR] [--output DIR]\n"
    "       tolmreports demo [--output DIR]\n"
    "       tolmreports --help\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
    std::fputs(kUsage, argc < 2 ? stderr : stdout);
    return argc < 2 ? 1 : 0;
  }
  std::fprintf(stderr, "tolmreports: '%s' is not available yet: the entry points are still being built\n",
               argv[1]);
  return 1;
}

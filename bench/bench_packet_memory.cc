// The memory that loading one data packet takes: the records, the bytes the dataset keeps and
// the process's peak resident memory, for bench/run_memory.sh.
//
//   build/bench_packet_memory PACKET.xml
#include <sys/resource.h>

#include <cstdio>

#include "engine/client_dataset.h"
#include "engine/errors.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s PACKET.xml\n", argv[0]);
    return 2;
  }
  try {
    tolmreports::engine::ClientDataSet dataset;
    dataset.LoadFromFile(argv[1]);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%d records, %.1f MB kept, peak %.1f MB\n", dataset.RecordCount(), dataset.MemoryUsage() / 1e6,
                usage.ru_maxrss / 1024.0);
  } catch (const tolmreports::Error& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}

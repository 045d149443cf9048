// Loading a data packet into a client dataset, against pugixml parsing the same bytes in the
// same run, and ordering the loaded records by index field names.
//
//   python3 /work/shared/peers/gen_packet.py 100000 /tmp/p100k.xml
//   build/bench_dataset_load /tmp/p100k.xml [text_field] [second_field]
//
// Prints the median of several runs of each step (the load and the parse each in a fresh
// child process), the load/parse ratio (target: at most 2),
// the file size and the bytes the loaded dataset keeps (target: at most twice the file), and
// the time of ordering by a text field whose values all differ.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "engine/client_dataset.h"
#include "engine/errors.h"

namespace {

using Clock = std::chrono::steady_clock;

double MedianSeconds(int runs, const std::function<void()>& step) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    step();
    times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// The seconds that `step` takes in a child process forked for it; the child's exit status
// reports a failure (and the bench stops).
double InChildProcess(const std::function<void()>& step) {
  int fds[2];
  if (pipe(fds) != 0) std::exit(2);
  const pid_t child = fork();
  if (child < 0) std::exit(2);
  if (child == 0) {
    close(fds[0]);
    int status = 0;
    double seconds = 0;
    try {
      const auto start = Clock::now();
      step();
      seconds = std::chrono::duration<double>(Clock::now() - start).count();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s\n", e.what());
      status = 1;
    }
    if (write(fds[1], &seconds, sizeof seconds) != sizeof seconds) status = 2;
    _exit(status);
  }
  close(fds[1]);
  double seconds = 0;
  const bool got = read(fds[0], &seconds, sizeof seconds) == sizeof seconds;
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!got || !WIFEXITED(status) || WEXITSTATUS(status) != 0) std::exit(1);
  return seconds;
}

// A packet of `rows` records whose text field "nome" is different in every record, with
// accents and mixed case: the worst case for ordering by text.
std::string UniqueNamesPacket(int rows) {
  const char* const kFirst[] = {"Jos\u00E9", "Maria", "\u00C1lvaro", "ana", "Jo\u00E3o", "\u00C9rica", "Lu\u00EDs", "C\u00E9lia"};
  const char* const kLast[] = {"da Silva", "Concei\u00E7\u00E3o", "Ara\u00FAjo", "souza", "Magalh\u00E3es", "Pe\u00E7anha"};
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
      "<FIELD attrname=\"nome\" fieldtype=\"string\" WIDTH=\"60\"/></FIELDS><PARAMS/></METADATA><ROWDATA>\n";
  unsigned x = 12345;
  for (int i = 0; i < rows; ++i) {
    x = x * 1103515245u + 12345u;
    out += "<ROW nome=\"";
    out += kFirst[(x >> 8) % 8];
    out += ' ';
    out += kLast[(x >> 12) % 6];
    out += ' ' + std::to_string((x >> 4) % 1000000) + '-' + std::to_string(i) + "\"/>\n";
  }
  return out + "</ROWDATA></DATAPACKET>\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s PACKET.xml [text_field] [second_field]\n", argv[0]);
    return 2;
  }
  const std::string path = argv[1];
  const std::string text_field = argc > 2 ? argv[2] : "tipo_pagamento";
  const std::string second_field = argc > 3 ? argv[3] : "data_vencimento";
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot open %s\n", path.c_str());
    return 2;
  }
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  constexpr int kRuns = 7;

  try {
    // Each sample runs in a child process of its own, as a host loads a packet once per run:
    // both steps start from the same memory state, so that neither one finds the pages the
    // other has just freed. The two are sampled in turns.
    std::vector<double> parses, loads;
    for (int i = 0; i < kRuns; ++i) {
      parses.push_back(InChildProcess([&] {
        pugi::xml_document doc;
        pugi::xml_parse_result result = doc.load_buffer(bytes.data(), bytes.size());
        if (!result) std::fprintf(stderr, "pugixml: %s\n", result.description());
      }));
      loads.push_back(InChildProcess([&] {
        tolmreports::engine::ClientDataSet fresh;
        fresh.LoadFromFile(path);
      }));
    }
    std::sort(parses.begin(), parses.end());
    std::sort(loads.begin(), loads.end());
    const double parse = parses[kRuns / 2];
    const double load = loads[kRuns / 2];
    tolmreports::engine::ClientDataSet dataset;
    dataset.LoadFromFile(path);

    const double sort_one = MedianSeconds(kRuns, [&] {
      dataset.SetIndexFieldNames("");
      dataset.SetIndexFieldNames(text_field);
    });
    const std::string two = text_field + ";" + second_field;
    const double sort_two = MedianSeconds(kRuns, [&] {
      dataset.SetIndexFieldNames("");
      dataset.SetIndexFieldNames(two);
    });
    const double sort_codigo = MedianSeconds(kRuns, [&] {
      dataset.SetIndexFieldNames("");
      dataset.SetIndexFieldNames("parcelas;codigo");
    });
    dataset.SetIndexFieldNames("");
    const std::size_t retained = dataset.MemoryUsage();

    tolmreports::engine::ClientDataSet names;
    names.LoadFromBuffer(UniqueNamesPacket(100000), "unique-names");
    const double sort_unique = MedianSeconds(kRuns, [&] {
      names.SetIndexFieldNames("");
      names.SetIndexFieldNames("nome");
    });

    std::printf("packet                   %s: %d records, %.1f MB\n", path.c_str(),
                dataset.RecordCount(), bytes.size() / 1e6);
    std::printf("pugixml parse            %8.4f s\n", parse);
    std::printf("dataset load (file)      %8.4f s   ratio %.2f (target <= 2)\n", load, load / parse);
    std::printf("retained                 %8.1f MB  %.2f x file (target <= 2)\n", retained / 1e6,
                static_cast<double>(retained) / bytes.size());
    std::printf("index %-18s %8.4f s\n", text_field.c_str(), sort_one);
    std::printf("index %-18s %8.4f s\n", two.c_str(), sort_two);
    std::printf("index %-18s %8.4f s\n", "parcelas;codigo", sort_codigo);
    std::printf("index nome, %d distinct texts %8.4f s\n", names.RecordCount(), sort_unique);
  } catch (const tolmreports::Error& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}

// The two floors that a report run from a data packet to a PDF cannot go below, measured on
// the very files of a run: parsing the packet with pugixml (the DOM parser that the loader
// builds on, doing nothing with the rows), and compressing the PDF's page contents with zlib
// at the level the PDF writer uses, on one thread. The page contents are taken from the PDF:
// every stream written as "<</Length N/Filter/FlateDecode>>stream" is inflated first, and the
// time counts only their compression anew.
//
//   bench_floors PACKET.xml REPORT.pdf
//
// Prints "pugixml <seconds>", "zlib <seconds>" and the megabytes of each, the fastest of three.
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "bench_util.h"
#include "render/pdf_writer.h"

namespace {

using tolmreports::bench::Seconds;

std::string Read(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The uncompressed page contents of `pdf`.
std::vector<std::string> PageContents(const std::string& pdf) {
  static const std::string kHead = "<</Length ";
  static const std::string kTail = "/Filter/FlateDecode>>stream\n";
  std::vector<std::string> contents;
  for (std::size_t at = pdf.find(kHead); at != std::string::npos; at = pdf.find(kHead, at + 1)) {
    std::size_t end = 0;
    const unsigned long length = std::stoul(pdf.substr(at + kHead.size(), 20), &end);
    const std::size_t tail = at + kHead.size() + end;
    if (pdf.compare(tail, kTail.size(), kTail) != 0) continue;
    const auto* data = reinterpret_cast<const Bytef*>(pdf.data() + tail + kTail.size());
    std::string out(length * 8 + 1024, '\0');
    for (;;) {
      uLongf size = out.size();
      const int result = uncompress(reinterpret_cast<Bytef*>(out.data()), &size, data, length);
      if (result == Z_BUF_ERROR) {
        out.resize(out.size() * 2);
        continue;
      }
      if (result == Z_OK) {
        out.resize(size);
        contents.push_back(std::move(out));
      }
      break;
    }
  }
  return contents;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s PACKET.xml REPORT.pdf\n", argv[0]);
    return 2;
  }
  const std::string packet = Read(argv[1]);
  const std::vector<std::string> contents = PageContents(Read(argv[2]));
  std::size_t content_bytes = 0;
  for (const std::string& c : contents) content_bytes += c.size();
  const int level = tolmreports::render::PdfOptions{}.compression_level;

  double parse = 1e9, compress = 1e9;
  for (int run = 0; run < 3; ++run) {
    auto start = std::chrono::steady_clock::now();
    {
      pugi::xml_document doc;
      if (!doc.load_buffer(packet.data(), packet.size())) {
        std::fprintf(stderr, "pugixml cannot parse %s\n", argv[1]);
        return 1;
      }
    }
    parse = std::min(parse, Seconds(start));

    start = std::chrono::steady_clock::now();
    z_stream stream{};
    deflateInit(&stream, level);
    std::string out;
    for (const std::string& c : contents) {
      deflateReset(&stream);
      out.resize(deflateBound(&stream, c.size()));
      stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(c.data()));
      stream.avail_in = static_cast<uInt>(c.size());
      stream.next_out = reinterpret_cast<Bytef*>(out.data());
      stream.avail_out = static_cast<uInt>(out.size());
      deflate(&stream, Z_FINISH);
    }
    deflateEnd(&stream);
    compress = std::min(compress, Seconds(start));
  }
  std::printf("pugixml %.3f s  (%.1f MB of packet)\n", parse, packet.size() / 1e6);
  std::printf("zlib %.3f s  (%zu page contents, %.1f MB, level %d)\n", compress, contents.size(),
              content_bytes / 1e6, level);
  return 0;
}

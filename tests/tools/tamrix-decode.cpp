// tamrix-decode: reads a print stream with the tests' stream decoder.
//   tamrix-decode FILE                 one line per item, then the pages
//   tamrix-decode --check [--pages N] [--pdl pcl5|pclxl] FILE
//                                      checks the structure of a whole job (below); exit 0
//                                      when it holds, 1 with the first fault otherwise
//   tamrix-decode --pbm N OUT FILE     writes page N (from 1) as a PBM image
// A whole job: decodes without errors; opens and closes with a UEL; enters PCL or PCLXL
// through PJL; PCL 5 resets the printer at both ends, sets a raster resolution and ends
// every page with a form feed; PCL XL has one session and one data source around
// BeginPage/EndPage pairs, each image closed; every page holds an image; the page count
// is N when given.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "support/streamdecoder.h"

using namespace tamrix_test;

namespace {

int Usage() {
  std::cerr << "usage: tamrix-decode [--check [--pages N] [--pdl pcl5|pclxl] | --pbm N OUT] FILE\n";
  return 2;
}

size_t CountItems(const DecodedStream& d, ItemKind kind) {
  size_t n = 0;
  for (const StreamItem& item : d.items) n += item.kind == kind;
  return n;
}

// The first fault of the job's structure, or empty when it holds.
std::string CheckJob(const DecodedStream& d, long pages, const std::string& pdl, bool* xl) {
  if (!d.ok()) return "decoding failed at byte " + std::to_string(d.errors[0].offset) + ": " + d.errors[0].message;
  if (d.items.empty() || d.items.front().kind != ItemKind::Uel) return "the job does not start with a UEL";
  // The job ends in PJL: with a UEL, or with a UEL and PJL lines that close it (EOJ).
  size_t last = d.items.size();
  bool eoj = false;
  while (last > 0 && d.items[last - 1].kind == ItemKind::Pjl) {
    eoj = eoj || d.items[last - 1].pjl.command == "EOJ";
    --last;
  }
  if (last == 0 || d.items[last - 1].kind != ItemKind::Uel || (last != d.items.size() && !eoj))
    return "the job does not end with a UEL, or a UEL and PJL EOJ";
  std::string language;
  for (const StreamItem* line : d.FindPjl("ENTER", "LANGUAGE")) language = line->pjl.Value("LANGUAGE");
  if (language != "PCL" && language != "PCLXL") return "no PJL ENTER LANGUAGE=PCL or PCLXL line";
  *xl = language == "PCLXL";
  if (!pdl.empty() && pdl != (*xl ? "pclxl" : "pcl5")) return "the job is in " + language + ", not " + pdl;
  if (d.pages.empty()) return "the job has no page";
  if (pages >= 0 && d.pages.size() != static_cast<size_t>(pages))
    return std::to_string(d.pages.size()) + " pages, not " + std::to_string(pages);
  if (*xl) {
    auto count = [&d](const char* name) { return d.Operators(name).size(); };
    if (count("BeginSession") != 1 || count("EndSession") != 1) return "not one BeginSession and one EndSession";
    if (count("OpenDataSource") != 1 || count("CloseDataSource") != 1)
      return "not one OpenDataSource and one CloseDataSource";
    if (count("BeginPage") != d.pages.size() || count("EndPage") != d.pages.size())
      return "BeginPage and EndPage do not pair with the pages";
    if (count("BeginImage") != count("EndImage")) return "an image is not closed";
  } else {
    if (d.Commands("", 'E').size() < 2) return "the printer is not reset at both ends (ESC E)";
    if (!d.HasCommand("*t", 'R')) return "no raster resolution (ESC*t#R)";
    if (CountItems(d, ItemKind::FormFeed) != d.pages.size()) return "the pages do not each end with a form feed";
  }
  for (size_t i = 0; i < d.pages.size(); ++i)
    if (d.pages[i].images.empty()) return "page " + std::to_string(i + 1) + " holds no image";
  return {};
}

bool WritePbm(const Bitmap& page, const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  out << "P4\n" << page.width << ' ' << page.height << '\n';
  for (uint32_t y = 0; y < page.height; ++y)
    out.write(reinterpret_cast<const char*>(page.bits.data() + size_t{y} * page.stride), (page.width + 7) / 8);
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  bool check = false;
  long pages = -1, pbmPage = 0;
  std::string pdl, pbmOut, file;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--check") {
      check = true;
    } else if (args[i] == "--pages" && i + 1 < args.size()) {
      pages = std::stol(args[++i]);
    } else if (args[i] == "--pdl" && i + 1 < args.size()) {
      pdl = args[++i];
    } else if (args[i] == "--pbm" && i + 2 < args.size()) {
      pbmPage = std::stol(args[++i]);
      pbmOut = args[++i];
    } else if (file.empty() && !args[i].empty() && args[i][0] != '-') {
      file = args[i];
    } else {
      return Usage();
    }
  }
  if (file.empty()) return Usage();
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::cerr << "tamrix-decode: cannot read " << file << "\n";
    return 1;
  }
  const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const DecodedStream d = Decode(bytes);

  if (check) {
    bool xl = false;
    const std::string fault = CheckJob(d, pages, pdl, &xl);
    if (!fault.empty()) {
      std::cerr << "tamrix-decode: " << file << ": " << fault << "\n";
      return 1;
    }
    size_t ink = 0;
    for (const DecodedPage& page : d.pages) ink += page.Compose().CountSet();
    std::cout << "ok: " << (xl ? "PCL XL" : "PCL 5") << " job, " << d.pages.size()
              << (d.pages.size() == 1 ? " page, " : " pages, ") << bytes.size() << " bytes, " << ink << " ink dots\n";
    return 0;
  }
  if (pbmPage > 0) {
    if (static_cast<size_t>(pbmPage) > d.pages.size()) {
      std::cerr << "tamrix-decode: " << file << " has " << d.pages.size() << " pages\n";
      return 1;
    }
    return WritePbm(d.pages[pbmPage - 1].Compose(), pbmOut) ? 0 : 1;
  }
  std::cout << d.Dump();
  std::cout << d.pages.size() << " pages, " << d.errors.size() << " errors\n";
  return d.ok() ? 0 : 1;
}

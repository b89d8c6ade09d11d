// Writes the sample population as an open-data file of the exam centre:
//   orvant-sample-open-data TERRITORIES.csv OUT.csv [--encoding utf-8|utf-8-bom|windows-1251]
//                           [--lf] [--rows N] [--no-left-out] [--benchmark-layout] [--subjects-out FILE]
//
// Importing the file (orvant-import OUT.csv --out DIR --subjects FILE, with the prefix lines
// --subjects-out writes) gives back the sample tables built into the program.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>

#include "tools/sampledata/open_data.h"

namespace {

constexpr const char* kUsage =
    "usage: orvant-sample-open-data TERRITORIES.csv OUT.csv [--encoding utf-8|utf-8-bom|windows-1251]\n"
    "                               [--lf] [--rows N] [--no-left-out] [--benchmark-layout]\n"
    "                               [--subjects-out FILE]\n"
    "Writes the sample population as an open-data file (fields separated by ';').\n"
    "  --encoding          text encoding (default utf-8-bom)\n"
    "  --lf                LF line ends instead of CR LF\n"
    "  --rows N            N candidate rows, going round the population again as needed\n"
    "  --no-left-out       no candidates that an import must leave out\n"
    "  --benchmark-layout  120 columns, twelve subjects, as the files of recent years\n"
    "  --subjects-out F    write the column prefixes of world history and literature, which\n"
    "                      the published files lack, for orvant-import --subjects\n";

// Prints the problem and the usage text to stderr and returns 2, so each argument error can end
// main with that exit status.
int Usage(const char* problem) {
  std::fprintf(stderr, "orvant-sample-open-data: %s\n%s", problem, kUsage);
  return 2;
}

} // namespace

int main(int argc, char** argv) {
  std::string territories, out, subjectsOut;
  sampledata::OpenDataOptions options;
  // An option that takes a value matches only when another argument follows it. A trailing
  // "--rows", for example, falls through to the "--" check and is reported as an unknown option.
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (arg == "--encoding" && i + 1 < argc) {
      const std::string_view e = argv[++i];
      if (e == "utf-8") options.encoding = sampledata::OpenDataEncoding::Utf8;
      else if (e == "utf-8-bom") options.encoding = sampledata::OpenDataEncoding::Utf8Bom;
      else if (e == "windows-1251") options.encoding = sampledata::OpenDataEncoding::Windows1251;
      else return Usage("unknown encoding");
    } else if (arg == "--lf") {
      options.crlf = false;
    } else if (arg == "--rows" && i + 1 < argc) {
      options.rows = std::stoull(argv[++i]);
    } else if (arg == "--no-left-out") {
      options.leftOut = false;
    } else if (arg == "--benchmark-layout") {
      options.benchmarkLayout = true;
    } else if (arg == "--subjects-out" && i + 1 < argc) {
      subjectsOut = argv[++i];
    } else if (arg.starts_with("--")) {
      return Usage("unknown option");
    } else if (territories.empty()) {
      territories = arg;
    } else if (out.empty()) {
      out = arg;
    } else {
      return Usage("too many arguments");
    }
  }
  // Checking out alone is enough, because out is filled only after territories has been.
  if (out.empty()) return Usage("TERRITORIES.csv and OUT.csv are needed");
  try {
    const auto population =
        sampledata::BuildPopulation(sampledata::ParseTerritories(sampledata::ReadTextFile(territories)));
    // Binary mode keeps the line ends and encoded bytes chosen by the options exactly as
    // WriteOpenData produces them, with no newline translation.
    std::ofstream file(out, std::ios::binary);
    if (!file) throw std::runtime_error("cannot create " + out);
    // WriteOpenData passes the text in pieces, and each piece is appended to the file as it
    // arrives. The returned stats carry the row and column counts printed at the end.
    const auto stats = sampledata::WriteOpenData(population, options, [&](std::string_view piece) {
      file.write(piece.data(), static_cast<std::streamsize>(piece.size()));
    });
    // Closing flushes the buffer first, so a failed final write shows in the stream state checked
    // next.
    file.close();
    if (!file) throw std::runtime_error("cannot write " + out);
    // The prefix file is written only after the main file has been written without error.
    if (!subjectsOut.empty()) {
      std::ofstream prefixes(subjectsOut, std::ios::binary);
      prefixes << sampledata::kSampleOnlyPrefixes;
      if (!prefixes.flush()) throw std::runtime_error("cannot write " + subjectsOut);
    }
    std::printf("%s: %llu rows, %llu columns\n", out.c_str(), static_cast<unsigned long long>(stats.rows),
                static_cast<unsigned long long>(stats.columns));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "orvant-sample-open-data: %s\n", e.what());
    return 1;
  }
  return 0;
}

// orvant-import: turns an open-data file of the exam centre into a table set the browser opens
// (or a build embeds).
//
//   orvant-import FILE --out DIR [--year YEAR] [--subjects FILE]
//
// Progress (percent of the file's bytes) goes to stderr. Exit status: 0 when the whole set was
// written; 1 when the file cannot be imported or the set cannot be written, and then nothing
// is written; 2 for wrong usage.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "base/temp_files.h"
#include "base/version.h"
#include "importer/import.h"

namespace {

constexpr const char* kUsage =
    "usage: orvant-import FILE --out DIR [--year YEAR] [--subjects FILE]\n"
    "Turns an open-data file of the exam centre (a row per candidate, fields separated by ';')\n"
    "into the program's table set: the table files, the resource script orvant-import.RC and\n"
    "manifest.txt, written into DIR whole or not at all.\n"
    "  --out        folder of the set (made when missing)\n"
    "  --year       year of the results, for the set's caption (default: a year in FILE's name)\n"
    "  --subjects   further column prefixes, lines \"PREFIX CODE\", before the built-in ones\n"
    "  --help       this text\n"
    "  --version    the program's version\n";

class ConsoleHost : public importer::ImportHost {
public:
  ConsoleHost() : tty_(::isatty(STDERR_FILENO) == 1) {}

  void Progress(std::uint64_t done, std::uint64_t total) override {
    if (total == 0) return;
    const int percent = static_cast<int>(done * 100 / total);
    // A terminal shows one line that counts up; a log gets a line every ten percent.
    if (percent == last_ || (!tty_ && percent / 10 == last_ / 10 && percent != 100)) return;
    last_ = percent;
    std::fprintf(stderr, tty_ ? "\r%3d%%" : "%3d%%\n", percent);
    if (tty_ && percent == 100) std::fputc('\n', stderr);
    std::fflush(stderr);
  }

  void Warning(const std::string& text) override {
    std::fprintf(stderr, "%sorvant-import: %s\n", tty_ && last_ >= 0 ? "\n" : "", text.c_str());
  }

private:
  bool tty_;
  int last_ = -1;
};

int Usage(const char* problem) {
  std::fprintf(stderr, "orvant-import: %s\n%s", problem, kUsage);
  return 2;
}

} // namespace

int main(int argc, char** argv) {
  // The set is written through temporary files beside the targets; an interrupted run must
  // not leave them behind.
  base::RemoveTempFilesOnInterrupt();
  std::string file, out, subjects;
  importer::ImportOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    auto value = [&](std::string& into) {
      if (i + 1 >= argc) return false;
      into = argv[++i];
      return true;
    };
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--version") {
      std::printf("%s\n", base::VersionLine("orvant-import").c_str());
      return 0;
    }
    if (arg == "--out") {
      if (!value(out)) return Usage("--out needs a folder");
    } else if (arg == "--subjects") {
      if (!value(subjects)) return Usage("--subjects needs a file");
    } else if (arg == "--year") {
      std::string text;
      if (!value(text) || text.size() != 4 || text.find_first_not_of("0123456789") != std::string::npos)
        return Usage("--year needs a year of four digits");
      options.year = std::stoi(text);
    } else if (arg.starts_with("-") && arg != "-") {
      return Usage(("unknown option " + std::string(arg)).c_str());
    } else if (file.empty()) {
      file = arg;
    } else {
      return Usage("more than one FILE");
    }
  }
  if (file.empty()) return Usage("no FILE given");
  if (out.empty()) return Usage("no --out folder given");

  try {
    if (!subjects.empty()) {
      // The file's lines come first: a prefix it gives wins over a built-in one of the same subject.
      auto extra = importer::ParseSubjectPrefixes(sampledata::ReadTextFile(subjects));
      extra.insert(extra.end(), options.subjects.begin(), options.subjects.end());
      options.subjects = std::move(extra);
    }
    ConsoleHost host;
    const importer::Manifest m = importer::ImportFile(file, out, options, host);
    std::uint64_t counted = 0;
    for (const auto& s : m.subjects) counted += s.counted;
    std::printf("%s: %llu rows read, %llu lines skipped, %llu results counted, %llu schools, %llu areas\n",
                out.c_str(), static_cast<unsigned long long>(m.rowsRead),
                static_cast<unsigned long long>(m.skippedLines), static_cast<unsigned long long>(counted),
                static_cast<unsigned long long>(m.schools), static_cast<unsigned long long>(m.areas));
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "orvant-import: %s\n", e.what());
    return 1;
  }
}

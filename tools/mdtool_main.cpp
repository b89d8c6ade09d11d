/*
 * Passes the arguments after the program name to mdtool::Run on the standard streams, with
 * temporary files set to be removed on interrupt.
 */
#include <iostream>
#include <string>
#include <vector>

#include "base/temp_files.h"
#include "tools/mdtool.h"

int main(int argc, char** argv) {
  base::RemoveTempFilesOnInterrupt();
  std::vector<std::string> args(argv + 1, argv + argc);
  return mdtool::Run(args, std::cout, std::cerr);
}

// ОРВАНТ 2014: the results browser.
#include "program/program.h"

int main(int argc, char** argv) { return program::RunBrowser(argc, argv); }

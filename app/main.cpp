// ОРВАНТ 2014: the results browser.
#include "browser/program.h"

int main(int argc, char** argv) { return browser::RunBrowser(argc, argv); }

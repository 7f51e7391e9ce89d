// The lodmatch executable: everything happens in runProgram.
#include "app/job_dispatch.h"

int main(int argc, char** argv) { return lodmatch::runProgram(argc, argv); }

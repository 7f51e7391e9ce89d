// The lodmatch executable: everything happens in runProgram.
#include "app/job_dispatch.h"
#include "base/temporary_files.h"

int main(int argc, char** argv) {
    lodmatch::installInterruptCleanup("lodmatch");
    return lodmatch::runProgram(argc, argv);
}

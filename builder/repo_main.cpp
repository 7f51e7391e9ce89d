// The lodmatch-repo executable: everything happens in runRepoTool.
#include "base/temporary_files.h"
#include "builder/repo_commands.h"

int main(int argc, char** argv) {
    lodmatch::installInterruptCleanup("lodmatch-repo");
    return lodmatch::runRepoTool(argc, argv);
}

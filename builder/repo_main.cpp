// The lodmatch-repo executable: everything happens in runRepoTool.
#include "builder/repo_commands.h"

int main(int argc, char** argv) { return lodmatch::runRepoTool(argc, argv); }

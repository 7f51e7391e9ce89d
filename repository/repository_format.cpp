/*
 * Builds the paths and names of repository files by joining strings, without touching the disk.
 */
#include "repository/repository_format.h"

#include "base/system_parameters.h"

namespace lodmatch {

std::string repositoryFilePath(const std::string& directory, std::string_view name) {
    std::string path = directory;
    path += directorySeparator;
    path += name;
    return path;
}

std::string repositoryIndexPath(const std::string& directory, std::string_view name) {
    std::string path = repositoryFilePath(directory, indexDirectoryName);
    path += directorySeparator;
    path += name;
    path += "_i";
    return path;
}

// For "pos" and 3 this gives "pos.prefix3", whose index repositoryIndexPath then places at
// D/index/pos.prefix3_i.
std::string tokenIndexName(std::string_view base, int k) {
    std::string name(base);
    if (k != -1) name += ".prefix" + std::to_string(k);
    return name;
}

}  // namespace lodmatch

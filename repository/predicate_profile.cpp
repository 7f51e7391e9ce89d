/*
 * Converts between the predicate profile file and a vector of PredicateProfile. Reading decodes
 * the records front to back with one cursor and checks id and kind as it goes, so a returned
 * vector can be indexed by predicate id. Writing emits the same fields in the same order, and the
 * two functions must change together.
 */
#include "repository/predicate_profile.h"

#include "base/binary_io.h"
#include "base/failure.h"
#include "base/output_file.h"
#include "repository/counted_list.h"
#include "repository/repository_format.h"

namespace lodmatch {

std::vector<PredicateProfile> readPredicateProfileFile(const std::string& directory) {
    std::string path = repositoryFilePath(directory, profileFileName);
    std::optional<ByteBuffer> file = readWholeFile(path);
    if (!file) {
        // The path is replaced too, so later failures name the file that was really read.
        path = repositoryFilePath(directory, fallbackProfileFileName);
        file = readWholeFile(path);
        if (!file) failData("", path, "cannot read predicate profiles (neither p_ex nor p)");
    }
    ByteCursor cursor;
    // The smallest record is 181 bytes: the 180 fixed ones and one length byte for an empty name.
    const int32_t count = openCountedList(*file, path, cursor, profileFixedBytes + 1);
    std::vector<PredicateProfile> profiles(static_cast<std::size_t>(count));
    for (PredicateProfile& profile : profiles) {
        profile.name = readVarString(cursor);
        profile.id = static_cast<int32_t>(readU32(cursor));
        profile.distinctValueCount = static_cast<int32_t>(readU32(cursor));
        profile.count = static_cast<int32_t>(readU32(cursor));
        profile.length = static_cast<float>(readF64(cursor));
        profile.distinctValueShare = static_cast<float>(readF64(cursor));
        // The skips keep the cursor aligned with the layout: 12 + 16 + 124 + 4 + 16 + 8 = 180
        // bytes after the name.
        cursor.skip(profileSkippedMiddleBytes);
        profile.kind = static_cast<int32_t>(readU32(cursor));
        profile.coverage = static_cast<float>(readF64(cursor));
        profile.rank = static_cast<float>(readF64(cursor));
        cursor.skip(profileSkippedTailBytes);
        // The position comes from the element's address, which works because the vector is not
        // resized inside the loop.
        const auto position = static_cast<int32_t>(&profile - profiles.data());
        if (profile.id != position) {
            failData(
                "", path,
                "profile " + std::to_string(position) + " has id " + std::to_string(profile.id));
        }
        // A stored u32 of 2^31 or more turns negative in the cast, hence the lower bound.
        if (profile.kind < 0 || profile.kind >= valueKindCount) {
            failData("", path,
                     "profile " + std::to_string(position) + " has value kind " +
                         std::to_string(profile.kind) + ", outside 0..4");
        }
    }
    failUnlessListEnds(cursor, path, count);
    return profiles;
}

// Takes ids as given, but readPredicateProfileFile rejects a file whose ids are not 0, 1, 2 and so
// on, so pass the profiles in id order. The floats widen to f64 and narrow back to the same value
// on reading.
void writePredicateProfiles(const std::string& path,
                            const std::vector<PredicateProfile>& profiles) {
    ByteBuffer bytes;
    for (const PredicateProfile& profile : profiles) {
        appendVarString(bytes, profile.name);
        appendU32(bytes, static_cast<uint32_t>(profile.id));
        appendU32(bytes, static_cast<uint32_t>(profile.distinctValueCount));
        appendU32(bytes, static_cast<uint32_t>(profile.count));
        appendF64(bytes, profile.length);
        appendF64(bytes, profile.distinctValueShare);
        bytes.insert(bytes.end(), profileSkippedMiddleBytes, std::byte{0});
        appendU32(bytes, static_cast<uint32_t>(profile.kind));
        appendF64(bytes, profile.coverage);
        appendF64(bytes, profile.rank);
        bytes.insert(bytes.end(), profileSkippedTailBytes, std::byte{0});
    }
    appendCountedListTrailer(bytes, static_cast<int32_t>(profiles.size()));
    writeWholeFile(path, bytes);
}

}  // namespace lodmatch

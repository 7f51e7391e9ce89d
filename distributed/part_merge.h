// Joins the files that the shares of a split run wrote into the file one process would have
// written. A part file is a pair or score file of its own: an 8-byte count, then that many
// fixed-size records; the whole file is the total count, then every part's records in order.
#pragma once

#include <cstdint>
#include <string>

namespace lodmatch {

// Merges "<output><name>-part<i>of<count>.<suffix>" (i = 1..count) into
// "<output><name>.<suffix>" and removes the parts once the whole file is in place. Returns
// false, touching nothing, when no part of that suffix exists. Fails (exit 1) when only some
// parts exist, a part is damaged or its records are of another size than the others', or,
// for block files, when the parts' pairs do not follow each other in order.
bool mergeParts(const std::string& output, const std::string& name, int32_t count,
                const std::string& suffix);

}  // namespace lodmatch

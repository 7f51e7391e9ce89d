// Smallest encodings of the parts of a subject record, used to check counts read from a
// record against the bytes that remain before anything is allocated.
#pragma once

#include <cstddef>

#include "base/binary_io.h"
#include "repository/token_resolver.h"

namespace lodmatch {

inline constexpr std::size_t minimumTokenBytes = 1;           // empty VarString
inline constexpr std::size_t minimumValueBytes = 1 + 4;       // empty text, token count
inline constexpr std::size_t minimumPredicateBytes = 4 + 4;   // predicate id, value count
inline constexpr std::size_t minimumTokenEntryBytes = 1 + 4;  // empty token, frequency
inline constexpr std::size_t minimumPostingBytes = 1 + 4;     // empty token, subject count
inline constexpr std::size_t subjectIdBytes = 4;

// Reads past the values of a predicate block whose predicate id has been read, passing over
// its tokens' ids in the resolver.
void skipPredicateValues(ByteCursor& cursor, TokenResolver& tokens);

}  // namespace lodmatch

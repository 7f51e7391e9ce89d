// The three ways a predicate block of a subject record is loaded, chosen by ValueKind.
#include "base/binary_io.h"
#include "repository/data_source.h"
#include "repository/subject_record_layout.h"
#include "repository/token_dictionary.h"

namespace lodmatch {
namespace {

// Each token text passed in the cursor is matched by one id passed in `tokens`; if the two fell
// out of step, later next() calls would check texts against the wrong ids.
void skipTokens(ByteCursor& cursor, TokenResolver& tokens) {
    const int32_t tokenCount = readCount(cursor, minimumTokenBytes);
    for (int32_t t = 0; t < tokenCount; ++t) {
        skipVarString(cursor);
        tokens.skip();
    }
}

void loadTokenisedValues(SPOEntry& entry, int32_t predicate, ByteCursor& cursor,
                         TokenResolver& tokens) {
    const int32_t valueCount = readCount(cursor, minimumValueBytes);
    std::vector<std::string>& texts = entry.strings[predicate];
    std::vector<std::vector<int32_t>>& tokenLists = entry.tokenLists[predicate];
    texts.resize(static_cast<std::size_t>(valueCount));
    tokenLists.resize(static_cast<std::size_t>(valueCount));
    for (int32_t i = 0; i < valueCount; ++i) {
        texts[i] = readVarString(cursor);
        const int32_t tokenCount = readCount(cursor, minimumTokenBytes);
        std::vector<int32_t>& ids = tokenLists[i];
        ids.resize(static_cast<std::size_t>(tokenCount));
        // The text is handed over even when ids come from the "tid" record: next() compares its
        // hash with the one at that position, and a mismatch gives id 0 and makes sound() false.
        for (int32_t t = 0; t < tokenCount; ++t) ids[t] = tokens.next(readVarStringView(cursor));
    }
}

void loadNumberValues(SPOEntry& entry, int32_t predicate, ByteCursor& cursor,
                      TokenResolver& tokens) {
    const int32_t valueCount = readCount(cursor, minimumValueBytes);
    std::vector<float>& numbers = entry.numbers[predicate];
    // Only an upper bound: a value that fails to parse is dropped, so an index in `numbers` need
    // not be the value's index in the record.
    numbers.reserve(static_cast<std::size_t>(valueCount));
    for (int32_t i = 0; i < valueCount; ++i) {
        float number;
        if (parseNumberStrict(readVarStringView(cursor), number)) numbers.push_back(number);
        // Runs for unparsed values too, since their tokens still stand before the next value.
        skipTokens(cursor, tokens);
    }
}

// Keeps the texts alone; `tokenLists` is left untouched.
void loadTextValues(SPOEntry& entry, int32_t predicate, ByteCursor& cursor, TokenResolver& tokens) {
    const int32_t valueCount = readCount(cursor, minimumValueBytes);
    std::vector<std::string>& texts = entry.strings[predicate];
    texts.resize(static_cast<std::size_t>(valueCount));
    for (int32_t i = 0; i < valueCount; ++i) {
        texts[i] = readVarString(cursor);
        skipTokens(cursor, tokens);
    }
}

}  // namespace

// Indexed by ValueKind, so the order must follow that enum's values.
const ValueLoader valueLoaders[valueKindCount] = {
    loadTokenisedValues, loadNumberValues, loadNumberValues, loadTextValues, loadTextValues,
};

// Walks the whole block so that cursor and ids both stand at what follows: two values with 3 and 1
// tokens pass four ids.
void skipPredicateValues(ByteCursor& cursor, TokenResolver& tokens) {
    const int32_t valueCount = readCount(cursor, minimumValueBytes);
    for (int32_t i = 0; i < valueCount; ++i) {
        skipVarString(cursor);
        skipTokens(cursor, tokens);
    }
}

}  // namespace lodmatch

/*
 * Works out every token's hash, length and digit flag up front, on threads.
 */
#include "unsupervised/text_keys.h"

#include "base/worker_threads.h"

namespace lodmatch {

// Keeps a pointer to `texts`, not a copy, so they must outlive the table unchanged.
TokenKeyTable::TokenKeyTable(const std::vector<std::string>& texts, int32_t threads)
    : texts_(&texts), keys_(texts.size()) {
    runOverShares(texts.size(), threads, [&](std::size_t begin, std::size_t end, int32_t) {
        for (std::size_t i = begin; i < end; ++i) {
            keys_[i] = {textHash(texts[i]), static_cast<uint32_t>(texts[i].size()),
                        lodmatch::holdsDigit(texts[i]) ? 1u : 0u};
        }
    });
}

}  // namespace lodmatch

#include "unsupervised/text_keys.h"

#include "base/worker_threads.h"

namespace lodmatch {

TokenKeyTable::TokenKeyTable(const std::vector<std::string>& texts, int32_t threads)
    : texts_(&texts), hashes_(texts.size()), digits_(texts.size()) {
    runOverShares(texts.size(), threads, [&](std::size_t begin, std::size_t end, int32_t) {
        for (std::size_t i = begin; i < end; ++i) {
            hashes_[i] = textHash(texts[i]);
            digits_[i] = lodmatch::holdsDigit(texts[i]) ? 1 : 0;
        }
    });
}

}  // namespace lodmatch

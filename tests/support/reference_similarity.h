// Straightforward versions of the similarity measures, written as directly as their definitions
// read: fresh vectors for code points and rows, hash sets for token sets, a lookup per matching
// pair. Tests compare the optimised kernels against them; benchmarks measure the speed-up.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "repository/data_source.h"
#include "repository/spo_entry.h"

namespace lodmatch::reference {

std::vector<int32_t> decode(const std::string& text);

int32_t levenshteinDistance(const std::vector<int32_t>& s, const std::vector<int32_t>& t);
float levenshtein(const std::string& x, const std::string& y);
float jaroWinkler(const std::string& x, const std::string& y);
float longestCommonSubstring(const std::string& x, const std::string& y);
float longestCommonPrefix(const std::string& x, const std::string& y);

using Tokens = std::vector<int32_t>;
using Frequencies = HashMap<int32_t, float>;
float jaccard(const Tokens& a, const Tokens& b);
float tfidfCosine(const Tokens& a, const Tokens& b, const Frequencies& tfSource,
                  const Frequencies& idfSource, const Frequencies& tfTarget,
                  const Frequencies& idfTarget);
float modifiedBm25(const Tokens& a, const Tokens& b, const Frequencies& tfTarget,
                   const Frequencies& idfTarget);
float jaccardBm25(const Tokens& a, const Tokens& b, const Frequencies& tfTarget,
                  const Frequencies& idfTarget);

// The whole function f (presence test, maximum over value pairs) built on the above.
float similarity(int32_t function, const DataSource& sourceRepository,
                 const DataSource& targetRepository, const SPOEntry& source, const SPOEntry& target,
                 int32_t p, int32_t q);

}  // namespace lodmatch::reference

// Layout of a repository directory D. Every number is little-endian; VarString as in
// base/binary_io.h. Ids and counts are u32 values below 2^31.
//
//   D/info                 five u32: subjectCount, predicateCount, tripleCount, tokenCount,
//                          weightBase (further bytes ignored)
//   D/spo   + index/spo_i  record file, record i = subject i:
//                            u32 subjectId, VarString subjectName, u32 weightFigure,
//                            u32 predicateCount, predicateCount x predicate block,
//                            u32 tokenCount, tokenCount x (VarString token, u32 frequency)
//                          predicate block: u32 predicateId, u32 valueCount, valueCount x value
//                          value: VarString text, u32 tokenCount, tokenCount x VarString token
//   D/po    + index/po_i   record file, record i = value list of predicate i:
//                            u32 predicateId, u32 n, n x VarString
//   D/pos   + index/pos_i  record file, record i = posting lists of predicate i:
//                            u32 predicateId, u32 n,
//                            n x (VarString token, u32 c, c x i32 subjectId)
//   D/po.prefix<k>, D/pos.prefix<k> with index/po.prefix<k>_i, index/pos.prefix<k>_i:
//                          alternative token indexes in the same formats, selected by k
//   D/posid + index/posid_i  record file, record i = the tokens of predicate i's pos record:
//                            u32 predicateId, u32 n, n x u32 (each token in the pos record's
//                            order, as its position in D/idf); D/posid.prefix<k> beside
//                            D/pos.prefix<k>; optional: readers that find it pair posting lists
//                            up without looking up texts
//   D/tid   + index/tid_i  record file, record i = the token ids of subject i's spo record:
//                            u32 subjectId, u32 n, n x u32 (each token the spo record holds,
//                            in the order it holds them, as its position in D/idf); optional:
//                            readers that find it resolve tokens without looking up texts
//   D/idf                  counted list: n x (VarString token, u32 documentFrequency), i64 n
//   D/p_ex (else D/p)      counted list: n x predicate profile, i64 n (predicate_profile.h)
//
// A record file is a data file of concatenated records and an index file of R + 1 i64 byte
// offsets: record i spans [offset i, offset i+1). Each record starts with the id it describes;
// a record whose leading id differs from the one asked for reads as empty.
// A counted list ends with an 8-byte trailer whose low 32 bits hold the entry count.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lodmatch {

inline constexpr std::size_t infoFileMinimumSize = 5 * 4;
inline constexpr std::size_t countedListTrailerSize = 8;
inline constexpr std::size_t recordOffsetSize = 8;

inline constexpr std::string_view infoFileName = "info";
inline constexpr std::string_view subjectFileName = "spo";
inline constexpr std::string_view valueListFileName = "po";
inline constexpr std::string_view postingFileName = "pos";
inline constexpr std::string_view idfFileName = "idf";
inline constexpr std::string_view tokenIdFileName = "tid";
inline constexpr std::string_view postingIdFileName = "posid";
inline constexpr std::string_view profileFileName = "p_ex";
inline constexpr std::string_view fallbackProfileFileName = "p";
inline constexpr std::string_view indexDirectoryName = "index";

// D + "/" + name.
std::string repositoryFilePath(const std::string& directory, std::string_view name);

// D + "/index/" + name + "_i": the offset index of a record file.
std::string repositoryIndexPath(const std::string& directory, std::string_view name);

// The token index file name: `base` for k = -1, otherwise base + ".prefix" + k.
std::string tokenIndexName(std::string_view base, int k);

}  // namespace lodmatch

// Limits on RDF/XML input, checked on the bytes before the XML parser sees them.
//
// The XML parser expands internal entities and keeps its work per element proportional to the
// nesting depth, so a few kilobytes of nested entity declarations ("billion laughs") or very
// deep nesting can make reading run for minutes. XmlGuard follows the document with a small
// state machine and stops the build at once when:
//   - elements nest deeper than maxXmlDepth;
//   - an internal entity expands to more than maxEntityBytes (references to other entities
//     counted at their own expanded size), or the DOCTYPE is larger than maxDoctypeBytes;
//   - the document declares a parameter entity (never needed by RDF/XML);
//   - entity references in the document would expand to more than
//     entityBudgetPerByte x the bytes read, plus entityBudgetBase.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace lodmatch {

inline constexpr int32_t maxXmlDepth = 1000;
inline constexpr int64_t maxEntityBytes = 64 * 1024;
inline constexpr int64_t maxDoctypeBytes = 1024 * 1024;
inline constexpr int64_t entityBudgetPerByte = 16;
inline constexpr int64_t entityBudgetBase = 64 * 1024 * 1024;

class XmlGuard {
  public:
    // Failures name `path`.
    explicit XmlGuard(std::string path) : path_(std::move(path)) {}

    // Follows the next bytes of the document; fails (exit 1) when a limit is passed.
    void feed(std::string_view bytes);

  private:
    enum class State {
        text,
        lessThan,
        startTag,
        attributeValue,
        endTag,
        instruction,
        bang,
        comment,
        cdata,
        doctype,
        declaration,
        reference
    };

    void startElement();
    void endReference();
    void endDoctype();
    int64_t expandedSize(std::string_view value) const;
    [[noreturn]] void fail(const std::string& reason) const;

    std::string path_;
    State state_ = State::text;
    State afterReference_ = State::text;  // where a reference returns to
    char quote_ = 0;
    char previous_ = 0;    // last byte in the current construct (tags, comments, ...)
    int32_t repeats_ = 0;  // run of '-' in comments, ']' in CDATA
    int32_t depth_ = 0;
    int32_t doctypeBrackets_ = 0;
    char doctypeQuote_ = 0;
    std::string markup_;  // after "<!": decides comment, CDATA, DOCTYPE or declaration
    std::string doctype_;
    std::string referenceName_;
    std::unordered_map<std::string, int64_t> entitySizes_;
    int64_t bytesSeen_ = 0;
    int64_t expansion_ = 0;
};

}  // namespace lodmatch

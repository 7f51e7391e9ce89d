/*
 * Scans XML byte by byte and keeps only what its limits need: the nesting depth, the expanded size
 * of each declared entity and a running total of what the references add. All scanning state lives
 * in members, so a tag, reference or DOCTYPE may be split between two feed calls at any byte, but
 * the calls must follow document order. The DOCTYPE is gathered whole; endDoctype then fills
 * entitySizes_, which endReference looks up for later references in text and attribute values.
 * Syntax errors are passed over, since only the limits matter here.
 */
#include "builder/xml_guard.h"

#include <algorithm>

#include "base/failure.h"

namespace lodmatch {
namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// '#' is included so that a character reference such as &#233; is read through to its ';'. Bytes
// from 0x80 up are accepted undecoded, which covers names in UTF-8.
bool isNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == ':' || c == '-' || c == '.' || c == '#' || static_cast<unsigned char>(c) >= 0x80;
}

constexpr std::size_t maxReferenceName = 256;

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

void XmlGuard::fail(const std::string& reason) const {
    failData("", path_, reason);
}

void XmlGuard::startElement() {
    // Level 1000 is still accepted and level 1001 fails. A self-closing element counts too, until
    // its '>' takes it off again.
    if (++depth_ > maxXmlDepth) {
        fail("elements nest deeper than " + std::to_string(maxXmlDepth) + " levels; refused");
    }
}

void XmlGuard::feed(std::string_view bytes) {
    // The whole chunk is counted before it is scanned, so a reference is measured against all
    // bytes handed over so far, including those after it in the chunk.
    bytesSeen_ += static_cast<int64_t>(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const char c = bytes[i];
        switch (state_) {
            case State::text:
                if (c == '<') {
                    state_ = State::lessThan;
                } else if (c == '&') {
                    // References occur in text and in attribute values, so the state to come back
                    // to is stored first.
                    afterReference_ = State::text;
                    referenceName_.clear();
                    state_ = State::reference;
                }
                break;
            case State::lessThan:
                if (c == '/') {
                    state_ = State::endTag;
                } else if (c == '?') {
                    state_ = State::instruction;
                    previous_ = 0;
                } else if (c == '!') {
                    state_ = State::bang;
                    markup_ = "!";
                } else {
                    startElement();
                    state_ = State::startTag;
                    previous_ = c;
                }
                break;
            case State::startTag:
                if (c == '"' || c == '\'') {
                    quote_ = c;
                    state_ = State::attributeValue;
                } else if (c == '>') {
                    // previous_ holds the last byte that was not a space, so <a/> and <a / > both
                    // close at once. Bytes inside quotes never reach it, so the slash in <a
                    // b="x/"> does not count.
                    if (previous_ == '/') --depth_;
                    state_ = State::text;
                } else if (!isSpace(c)) {
                    previous_ = c;
                }
                break;
            case State::attributeValue:
                if (c == quote_) {
                    state_ = State::startTag;
                    previous_ = c;
                } else if (c == '&') {
                    afterReference_ = State::attributeValue;
                    referenceName_.clear();
                    state_ = State::reference;
                }
                break;
            case State::endTag:
                if (c == '>') {
                    // Stops at zero, so that surplus end tags cannot make room for deeper nesting
                    // later.
                    depth_ = std::max(depth_ - 1, 0);
                    state_ = State::text;
                }
                break;
            case State::instruction:
                // Compares before storing the new byte. previous_ starts at 0, so the '?' that
                // opened the instruction cannot also close it: "<?>" stays open.
                if (c == '>' && previous_ == '?') state_ = State::text;
                previous_ = c;
                break;
            case State::bang:
                // Bytes are gathered while they can still become one of the three openers: "!D"
                // waits for more, while "!E" fits none and turns into a plain declaration.
                markup_.push_back(c);
                if (markup_ == "!--") {
                    state_ = State::comment;
                    repeats_ = 0;
                } else if (markup_ == "![CDATA[") {
                    state_ = State::cdata;
                    repeats_ = 0;
                } else if (markup_ == "!DOCTYPE") {
                    state_ = State::doctype;
                    doctype_.clear();
                    doctypeBrackets_ = 0;
                    doctypeQuote_ = 0;
                } else if (!startsWith("!--", markup_) && !startsWith("![CDATA[", markup_) &&
                           !startsWith("!DOCTYPE", markup_)) {
                    state_ = c == '>' ? State::text : State::declaration;
                }
                break;
            case State::comment:
                // Needs at least two dashes directly before the '>', so "--->" closes as well. The
                // run starts at 0 after the opener, so "<!-->" does not close.
                if (c == '>' && repeats_ >= 2) state_ = State::text;
                repeats_ = c == '-' ? repeats_ + 1 : 0;
                break;
            case State::cdata:
                if (c == '>' && repeats_ >= 2) state_ = State::text;
                repeats_ = c == ']' ? repeats_ + 1 : 0;
                break;
            case State::doctype:
                // Tested before the byte is added, so doctype_ never grows past the limit.
                if (static_cast<int64_t>(doctype_.size()) >= maxDoctypeBytes) {
                    fail("DOCTYPE larger than " + std::to_string(maxDoctypeBytes) +
                         " bytes; refused");
                }
                // Inside quotes, brackets and '>' are plain text, so an entity value such as "a>b"
                // does not end the DOCTYPE.
                if (doctypeQuote_ != 0) {
                    if (c == doctypeQuote_) doctypeQuote_ = 0;
                } else if (c == '"' || c == '\'') {
                    doctypeQuote_ = c;
                } else if (c == '[') {
                    ++doctypeBrackets_;
                } else if (c == ']') {
                    --doctypeBrackets_;
                } else if (c == '>' && doctypeBrackets_ <= 0) {
                    // Reached only outside quotes and brackets: in <!DOCTYPE r [<!ENTITY a "x">]>
                    // the first '>' is kept as content and the last one ends it.
                    endDoctype();
                    state_ = State::text;
                    // Leaves the switch before the push_back below, which would put the '>' into
                    // the doctype_ just cleared.
                    break;
                }
                doctype_.push_back(c);
                break;
            case State::declaration:
                if (c == '>') state_ = State::text;
                break;
            case State::reference:
                if (c == ';') {
                    endReference();
                    state_ = afterReference_;
                } else if (isNameChar(c) && referenceName_.size() < maxReferenceName) {
                    referenceName_.push_back(c);
                } else {
                    // The byte may matter to the state returned to: in "a & <b>" the space ends
                    // the reference attempt, and in "&x<b>" the '<' must still open a tag.
                    state_ = afterReference_;  // not a reference: read this byte again there
                    continue;
                }
                break;
        }
        ++i;
    }
}

void XmlGuard::endReference() {
    auto found = entitySizes_.find(referenceName_);
    if (found == entitySizes_.end()) return;  // predefined, character or undeclared
    expansion_ += found->second;
    // With 1 MiB read the budget is 64 + 16 = 80 MiB, so an entity of 64 KiB can be referenced
    // 1280 times and the next reference fails.
    if (expansion_ > entityBudgetBase + entityBudgetPerByte * bytesSeen_) {
        fail("entity references expand to more than " + std::to_string(entityBudgetPerByte) +
             " times the document's size; refused");
    }
}

// Adds up sizes without building the expanded text. With a stored as 10 bytes, "&a;&a;!" gives 10
// + 10 + 1 = 21. A name not in entitySizes_, such as lt, counts 1, and so does an '&' with no ';'
// after it.
int64_t XmlGuard::expandedSize(std::string_view value) const {
    int64_t size = 0;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '&') {
            const std::size_t end = value.find(';', i + 1);
            if (end != std::string_view::npos) {
                auto found = entitySizes_.find(std::string(value.substr(i + 1, end - i - 1)));
                size += found == entitySizes_.end() ? 1 : found->second;
                // Lands on the ';', which the loop's own increment then steps over.
                i = end;
                // The caller only needs to know that the limit is passed. Stopping here also keeps
                // the sum small, as each stored size is within the limit itself.
                if (size > maxEntityBytes) return size;
                continue;
            }
        }
        ++size;
    }
    return size;
}

void XmlGuard::endDoctype() {
    // Internal entity declarations: <!ENTITY name "value"> or 'value'; external ones
    // (SYSTEM, PUBLIC) are never loaded and count as empty.
    std::size_t at = 0;
    while ((at = doctype_.find("<!ENTITY", at)) != std::string::npos) {
        at += 8;
        while (at < doctype_.size() && isSpace(doctype_[at])) ++at;
        if (at < doctype_.size() && doctype_[at] == '%') {
            fail("declares a parameter entity; refused (RDF/XML does not need them)");
        }
        const std::size_t nameStart = at;
        while (at < doctype_.size() && !isSpace(doctype_[at])) ++at;
        const std::string name = doctype_.substr(nameStart, at - nameStart);
        while (at < doctype_.size() && isSpace(doctype_[at])) ++at;
        int64_t size = 0;
        // Without a quote here the declaration is external, and size stays 0.
        if (at < doctype_.size() && (doctype_[at] == '"' || doctype_[at] == '\'')) {
            const std::size_t close = doctype_.find(doctype_[at], at + 1);
            if (close == std::string::npos) break;  // the XML parser reports it
            size = expandedSize(std::string_view(doctype_).substr(at + 1, close - at - 1));
            at = close + 1;
        }
        // Checked before storing, so each size in entitySizes_ is at most maxEntityBytes.
        if (size > maxEntityBytes) {
            fail("entity '" + name + "' expands to more than " + std::to_string(maxEntityBytes) +
                 " bytes; refused (entity expansion limit)");
        }
        entitySizes_.try_emplace(name, size);  // the first declaration binds, as in XML
    }
    doctype_.clear();
    // The text can approach 1 MiB and is not needed once the sizes are known, so its memory is
    // offered back.
    doctype_.shrink_to_fit();
}

}  // namespace lodmatch

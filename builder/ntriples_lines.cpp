#include "builder/ntriples_lines.h"

namespace lodmatch {

namespace {

// Where the comment of a line starts ('#' outside IRIs and quoted literals), or npos; and
// the last character of the statement before it (0 when there is none).
struct LineShape {
    std::size_t comment = std::string_view::npos;
    char last = 0;
    bool unclosed = false;  // an IRI or literal without its end: the parser reports it
};

LineShape shapeOf(std::string_view line) {
    LineShape shape;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '<') {
            const std::size_t close = line.find('>', i + 1);
            if (close == std::string_view::npos) {
                shape.unclosed = true;
                return shape;
            }
            i = close;
            shape.last = '>';
        } else if (c == '"') {
            std::size_t j = i + 1;
            while (j < line.size() && line[j] != '"') j += line[j] == '\\' ? 2 : 1;
            if (j >= line.size()) {
                shape.unclosed = true;
                return shape;
            }
            i = j;
            shape.last = '"';
        } else if (c == '#') {
            shape.comment = i;
            return shape;
        } else if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
            shape.last = c;
        }
    }
    return shape;
}

}  // namespace

bool statementLineIsTerminated(std::string_view line) {
    const LineShape shape = shapeOf(line);
    return shape.unclosed || shape.last == 0 || shape.last == '.';
}

void LineBatcher::add(std::string_view bytes) {
    while (!bytes.empty()) {
        const std::size_t end = bytes.find('\n');
        if (end == std::string_view::npos) {
            partial_.append(bytes);
            return;
        }
        if (partial_.empty()) {
            addLine(bytes.substr(0, end + 1));
        } else {
            partial_.append(bytes.substr(0, end + 1));
            addLine(partial_);
            partial_.clear();
        }
        bytes.remove_prefix(end + 1);
    }
}

void LineBatcher::finish() {
    if (partial_.empty()) return;
    partial_.push_back('\n');
    addLine(partial_);
    partial_.clear();
}

void LineBatcher::addLine(std::string_view line) {
    ++lineNumber_;
    if (badLine_ == 0 && line.find('\0') != std::string_view::npos) {
        badLine_ = lineNumber_;
        badLineReason_ = "holds a NUL byte";
    }
    // Comments never reach the parser: Raptor reads a quote inside a comment as the start of
    // a literal and silently drops the lines up to the next quote.
    const LineShape shape = shapeOf(line);
    const std::string_view statement =
        shape.comment == std::string_view::npos ? line : line.substr(0, shape.comment);
    if (statement.find_first_not_of(" \t\r\n") == std::string_view::npos) return;
    if (badLine_ == 0 && !(shape.unclosed || shape.last == '.')) {
        badLine_ = lineNumber_;
        badLineReason_ = "statement does not end with '.'";
    }
    batch_.append(statement);
    if (statement.size() < line.size()) batch_.push_back('\n');
    lineNumbers_.push_back(lineNumber_);
}

void LineBatcher::clearBatch() {
    if (!lineNumbers_.empty()) lastLineBefore_ = lineNumbers_.back();
    linesBefore_ += static_cast<int64_t>(lineNumbers_.size());
    batch_.clear();
    lineNumbers_.clear();
}

}  // namespace lodmatch

#include "builder/ntriples_lines.h"

namespace lodmatch {

bool statementLineIsTerminated(std::string_view line) {
    char last = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '<') {
            const std::size_t close = line.find('>', i + 1);
            if (close == std::string_view::npos) return true;  // the parser reports it
            i = close;
            last = '>';
        } else if (c == '"') {
            std::size_t j = i + 1;
            while (j < line.size() && line[j] != '"') j += line[j] == '\\' ? 2 : 1;
            if (j >= line.size()) return true;
            i = j;
            last = '"';
        } else if (c == '#') {
            break;
        } else if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
            last = c;
        }
    }
    return last == 0 || last == '.';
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
    if (line.find_first_not_of(" \t\r\n") == std::string_view::npos) return;
    if (badLine_ == 0) {
        if (line.find('\0') != std::string_view::npos) {
            badLine_ = lineNumber_;
            badLineReason_ = "holds a NUL byte";
        } else if (!statementLineIsTerminated(line)) {
            badLine_ = lineNumber_;
            badLineReason_ = "statement does not end with '.'";
        }
    }
    batch_.append(line);
    lineNumbers_.push_back(lineNumber_);
}

void LineBatcher::clearBatch() {
    if (!lineNumbers_.empty()) lastLineBefore_ = lineNumbers_.back();
    linesBefore_ += static_cast<int64_t>(lineNumbers_.size());
    batch_.clear();
    lineNumbers_.clear();
}

}  // namespace lodmatch

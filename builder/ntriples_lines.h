// Cutting N-Triples and N-Quads input into whole lines before the parser sees it.
//
// Raptor rescans an unfinished line from its start at every chunk and keeps blank lines in its
// buffer, which made reading quadratic in the length of a line and in runs of blank lines.
// LineBatcher gathers only whole lines, blank ones and comments left out, so each byte is
// looked at a fixed number of times; it remembers each line's number in the file so that
// errors still name the right line. (The reader holds back each batch's final newline until
// the next one: Raptor keeps its whole buffer when a chunk ends exactly at a line end, which
// is quadratic too.)
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lodmatch {

// True when a statement line ends with '.', before any comment: IRIs and quoted literals are
// skipped whole, so '#' or '.' inside them does not count. Blank and comment-only lines pass.
bool statementLineIsTerminated(std::string_view line);

class LineBatcher {
  public:
    // Adds input bytes; whole lines go to the batch, a line's unfinished end is kept.
    void add(std::string_view bytes);
    // Numbers the next line added `lines` + 1: the lines before it were read elsewhere.
    void startAfterLine(int64_t lines) { lineNumber_ = lastLineBefore_ = lines; }
    // Ends the input: a last line without a newline goes to the batch.
    void finish();

    // The whole lines gathered since the last take, each with its line ending.
    const std::string& batch() const { return batch_; }
    // File line number of the i-th line of the batch (0-based i); i = -1 is the last line of
    // the batch before, whose newline the parser sees only with this batch.
    int64_t lineNumberOf(int64_t i) const {
        if (i == -1) return lastLineBefore_;
        return i >= 0 && i < static_cast<int64_t>(lineNumbers_.size()) ? lineNumbers_[i] : 0;
    }
    int64_t batchLineCount() const { return static_cast<int64_t>(lineNumbers_.size()); }
    // Lines of every batch before this one: the parser's line count at its start.
    int64_t linesBeforeBatch() const { return linesBefore_; }
    // The first line so far that is not a well-formed statement line, or 0, and what is wrong
    // with it: a statement that does not end with '.', or a NUL byte (which the parser would
    // take for the end of its buffer).
    int64_t badLine() const { return badLine_; }
    const char* badLineReason() const { return badLineReason_; }
    // Empties the batch after it has been parsed.
    void clearBatch();

  private:
    void addLine(std::string_view line);

    std::string partial_;
    std::string batch_;
    std::vector<int64_t> lineNumbers_;
    int64_t linesBefore_ = 0;
    int64_t lastLineBefore_ = 0;
    int64_t lineNumber_ = 0;
    int64_t badLine_ = 0;
    const char* badLineReason_ = "";
};

}  // namespace lodmatch

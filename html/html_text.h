// Pieces of a self-contained HTML page: escaping, and the page's frame with its inline style.
// Every text that comes from data (IRIs, values, file names) goes through escapeHtml, so a
// value can never become markup.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lodmatch {

// & < > " ' as character references; everything else as it is.
std::string escapeHtml(std::string_view text);

// A table: header cells, then rows of cells, every cell escaped.
std::string htmlTable(const std::vector<std::string>& header,
                      const std::vector<std::vector<std::string>>& rows);

// The whole page around `body` (already HTML): no script, no font or file from elsewhere.
std::string htmlPage(std::string_view title, std::string_view body);

}  // namespace lodmatch

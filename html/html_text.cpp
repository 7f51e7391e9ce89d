/*
 * Builds HTML as strings: htmlTable turns rows of plain text into markup, and htmlPage puts
 * finished markup into a page with its style inline. Cells and the title are escaped here, but the
 * body is copied unchanged, so whoever builds it must have escaped its texts already. Escaping a
 * text twice would show the references themselves to the reader.
 */
#include "html/html_text.h"

namespace lodmatch {

std::string escapeHtml(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // One pass over the input, so the & of a reference just added is never escaped again: a<b & c
    // becomes a&lt;b &amp; c.
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                // The numeric form is used since &apos; is not defined in HTML 4.
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string htmlTable(const std::vector<std::string>& header,
                      const std::vector<std::vector<std::string>>& rows) {
    std::string out = "<table>\n<tr>";
    for (const std::string& cell : header) out += "<th>" + escapeHtml(cell) + "</th>";
    out += "</tr>\n";
    // Rows may differ in length from the header; nothing is padded or cut.
    for (const std::vector<std::string>& row : rows) {
        out += "<tr>";
        for (const std::string& cell : row) out += "<td>" + escapeHtml(cell) + "</td>";
        out += "</tr>\n";
    }
    return out + "</table>\n";
}

std::string htmlPage(std::string_view title, std::string_view body) {
    std::string out =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>";
    out += escapeHtml(title);
    out +=
        "</title>\n<style>\n"
        "body { font-family: sans-serif; margin: 2em; max-width: 70em; color: #222; }\n"
        "h1 { font-size: 1.5em; } h2 { font-size: 1.2em; margin-top: 2em; }\n"
        "table { border-collapse: collapse; margin: 0.5em 0; }\n"
        "th, td { border: 1px solid #bbb; padding: 0.2em 0.5em; text-align: left;"
        " vertical-align: top; font-size: 0.9em; }\n"
        "th { background: #eee; } pre { background: #f6f6f6; padding: 0.5em;"
        " overflow-x: auto; }\n"
        "svg { display: block; margin: 0.5em 0; } .note { color: #555; }\n"
        "@media print { body { margin: 0; } h2 { break-after: avoid; } }\n"
        "</style>\n</head>\n<body>\n";
    out += body;
    return out + "</body>\n</html>\n";
}

}  // namespace lodmatch

/*
 * Draws charts by appending SVG elements to one string, so later elements lie over earlier ones.
 * Both charts share a fixed canvas, the legend row above the plot and the same margins; with 10
 * units kept free at the right, the plot is 580 wide and 180 high. SVG's y axis points down, so
 * each value is subtracted from the baseline at 200. Names and labels pass through escapeHtml,
 * while numbers go through one formatter with a single decimal.
 */
#include "html/svg_charts.h"

#include <algorithm>
#include <cstdio>

#include "html/html_text.h"

namespace lodmatch {
namespace {

constexpr double width = 640;
constexpr double height = 240;
constexpr double left = 50;
constexpr double bottom = 40;
constexpr double top = 20;

std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof(text), "%.1f", value);
    return text;
}

// Lays the entries out from left to right, guessing 7 units per byte of the name because text
// cannot be measured here: after "Anna" the next square starts at 50 + 30 + 28 = 108. Names with
// multi-byte characters get a wider gap.
std::string legend(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::string out;
    double x = left;
    for (const auto& [name, colour] : entries) {
        out += "<rect x=\"" + number(x) + "\" y=\"4\" width=\"10\" height=\"10\" fill=\"" + colour +
               "\"/><text x=\"" + number(x + 14) + "\" y=\"13\" font-size=\"11\">" +
               escapeHtml(name) + "</text>";
        x += 30 + 7.0 * static_cast<double>(name.size());
    }
    return out;
}

}  // namespace

// `lower` must have a value for every label, as it is read without a bounds check; `upper` may be
// shorter or empty, and its missing values count as 0.
std::string barChart(const Bars& bars) {
    const std::size_t count = bars.labels.size();
    double largest = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const double upper = i < bars.upper.size() ? bars.upper[i] : 0;
        // The scale follows the highest whole stack, not the highest single value, so that stacked
        // bars stay inside the plot.
        largest = std::max(largest, bars.lower[i] + upper);
    }
    const double plotWidth = width - left - 10;
    const double plotHeight = height - bottom - top;
    // With no bars the step is the full width, which avoids a division by zero.
    const double step = count == 0 ? plotWidth : plotWidth / static_cast<double>(count);
    std::string out = "<svg role=\"img\" width=\"" + number(width) + "\" height=\"" +
                      number(height) + "\" viewBox=\"0 0 " + number(width) + " " + number(height) +
                      "\" xmlns=\"http://www.w3.org/2000/svg\">";
    std::vector<std::pair<std::string, std::string>> names = {{bars.lowerName, "#4a7ab5"}};
    if (!bars.upper.empty()) names.push_back({bars.upperName, "#d9534f"});
    out += legend(names);
    // With a largest value of 8, 8 maps to 20, 4 to 110 and 0 to 200. When all values are 0
    // everything sits on the baseline instead of dividing by zero.
    const auto y = [&](double value) {
        return top + plotHeight - (largest > 0 ? value / largest * plotHeight : 0);
    };
    for (std::size_t i = 0; i < count; ++i) {
        // One unit is left free on either side of a bar. From 194 bars on, step - 2 falls below 1
        // and the minimum width of 1 takes over.
        const double x = left + step * static_cast<double>(i) + 1;
        const double lowerTop = y(bars.lower[i]);
        out += "<rect class=\"bar\" x=\"" + number(x) + "\" y=\"" + number(lowerTop) +
               "\" width=\"" + number(std::max(step - 2, 1.0)) + "\" height=\"" +
               number(top + plotHeight - lowerTop) + "\" fill=\"#4a7ab5\"><title>" +
               escapeHtml(bars.labels[i]) + ": " + number(bars.lower[i]) + "</title></rect>";
        if (i < bars.upper.size() && bars.upper[i] > 0) {
            // The second bar begins where the first ends, so its height is the distance between
            // the two tops; its tooltip gives its own value, not the sum.
            const double upperTop = y(bars.lower[i] + bars.upper[i]);
            out += "<rect class=\"bar\" x=\"" + number(x) + "\" y=\"" + number(upperTop) +
                   "\" width=\"" + number(std::max(step - 2, 1.0)) + "\" height=\"" +
                   number(lowerTop - upperTop) + "\" fill=\"#d9534f\"><title>" +
                   escapeHtml(bars.labels[i]) + ": " + number(bars.upper[i]) + "</title></rect>";
        }
        // Up to 12 bars all get a label, beyond that every (count / 10)th: 25 bars give a stride
        // of 2 and 13 labels. The first test also keeps the stride from being 0 for fewer than 10
        // bars.
        if (count <= 12 || i % (count / 10) == 0) {
            out += "<text x=\"" + number(x) + "\" y=\"" + number(height - bottom + 14) +
                   "\" font-size=\"10\">" + escapeHtml(bars.labels[i]) + "</text>";
        }
    }
    out += "<text x=\"4\" y=\"" + number(top + 10) + "\" font-size=\"10\">" + number(largest) +
           "</text>";
    out += "<line x1=\"" + number(left) + "\" y1=\"" + number(top + plotHeight) + "\" x2=\"" +
           number(width - 10) + "\" y2=\"" + number(top + plotHeight) + "\" stroke=\"#444\"/>";
    if (bars.marker >= 0) {
        // A whole number falls on the left edge of that bar's slot: with 20 bars the step is 29,
        // so marker 10 stands at 50 + 290 = 340.
        const double x = left + step * bars.marker;
        out += "<line class=\"marker\" x1=\"" + number(x) + "\" y1=\"" + number(top) + "\" x2=\"" +
               number(x) + "\" y2=\"" + number(top + plotHeight) +
               "\" stroke=\"#2a2\" stroke-width=\"2\" stroke-dasharray=\"4 3\"/><text x=\"" +
               number(x + 4) + "\" y=\"" + number(top + 12) + "\" font-size=\"11\" fill=\"#2a2\">" +
               escapeHtml(bars.markerName) + "</text>";
    }
    return out + "</svg>\n";
}

std::string lineChart(const std::vector<double>& x, const std::vector<Line>& lines,
                      const std::string& xName) {
    const double plotWidth = width - left - 10;
    const double plotHeight = height - bottom - top;
    std::string out = "<svg role=\"img\" width=\"" + number(width) + "\" height=\"" +
                      number(height) + "\" viewBox=\"0 0 " + number(width) + " " + number(height) +
                      "\" xmlns=\"http://www.w3.org/2000/svg\">";
    std::vector<std::pair<std::string, std::string>> names;
    for (const Line& line : lines) names.push_back({line.name, line.colour});
    out += legend(names);
    for (const Line& line : lines) {
        std::string points;
        // Stops at the shorter of the two lists, so a line with fewer values simply ends early.
        for (std::size_t i = 0; i < x.size() && i < line.y.size(); ++i) {
            // Values are not clamped, so anything outside [0, 1] is drawn outside the axes. The
            // point (0.5, 1) becomes 340.0,20.0.
            points += number(left + x[i] * plotWidth) + "," +
                      number(top + plotHeight - line.y[i] * plotHeight) + " ";
        }
        out += "<polyline class=\"curve\" fill=\"none\" stroke=\"" + line.colour +
               "\" stroke-width=\"2\" points=\"" + points + "\"/>";
    }
    out += "<line x1=\"" + number(left) + "\" y1=\"" + number(top + plotHeight) + "\" x2=\"" +
           number(width - 10) + "\" y2=\"" + number(top + plotHeight) + "\" stroke=\"#444\"/>";
    out += "<line x1=\"" + number(left) + "\" y1=\"" + number(top) + "\" x2=\"" + number(left) +
           "\" y2=\"" + number(top + plotHeight) + "\" stroke=\"#444\"/>";
    // Each tick is written twice, below the x axis and left of the y axis; the shifts by -6 and 4
    // roughly centre the text on its position.
    for (double tick : {0.0, 0.5, 1.0}) {
        out += "<text x=\"" + number(left + tick * plotWidth - 6) + "\" y=\"" +
               number(height - bottom + 14) + "\" font-size=\"10\">" + number(tick) + "</text>";
        out += "<text x=\"20\" y=\"" + number(top + plotHeight - tick * plotHeight + 4) +
               "\" font-size=\"10\">" + number(tick) + "</text>";
    }
    out += "<text x=\"" + number(left + plotWidth / 2 - 20) + "\" y=\"" + number(height - 8) +
           "\" font-size=\"11\">" + escapeHtml(xName) + "</text>";
    return out + "</svg>\n";
}

}  // namespace lodmatch

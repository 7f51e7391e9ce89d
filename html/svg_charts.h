// Plots as inline SVG, drawn from numbers alone (no script): bar histograms, stacked in two
// series when wanted, and line charts over [0, 1].
#pragma once

#include <string>
#include <vector>

namespace lodmatch {

struct Bars {
    std::vector<std::string> labels;  // one per bar, under it
    std::vector<double> lower;        // first series (drawn at the bottom)
    std::vector<double> upper;        // second series stacked on it; empty for one series
    std::string lowerName;
    std::string upperName;
    double marker = -1;  // a vertical line at this bar position (fractional), or none
    std::string markerName;
};

std::string barChart(const Bars& bars);

struct Line {
    std::string name;
    std::string colour;
    std::vector<double> y;  // values in [0, 1] at the x positions of the chart
};

// Lines over x positions in [0, 1] (the same for every line), with axes from 0 to 1.
std::string lineChart(const std::vector<double>& x, const std::vector<Line>& lines,
                      const std::string& xName);

}  // namespace lodmatch

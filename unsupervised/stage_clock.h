// Wall-clock seconds per stage of a job, for its model file: where a run's time went.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace lodmatch {

class StageClock {
  public:
    // Charges the time since the previous lap, or since construction, to `stage`, so it is called
    // when a stage ends; a repeated name adds to its earlier total.
    void lap(const std::string& stage) {
        const auto now = std::chrono::steady_clock::now();
        seconds_[stage] += std::chrono::duration<double>(now - last_).count();
        if (std::find(order_.begin(), order_.end(), stage) == order_.end()) order_.push_back(stage);
        last_ = now;
    }
    // Closes a last lap first, so it changes the clock: a second call adds the time since the
    // first to "fit and links".
    std::string text() {
        lap("fit and links");
        std::string out;
        char figure[32];
        for (const std::string& stage : order_) {
            std::snprintf(figure, sizeof(figure), "%.2f", seconds_[stage]);
            out += "\t" + stage + " " + figure;
        }
        return out;
    }

  private:
    std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
    std::map<std::string, double> seconds_;
    // Stages by first lap, an order the map, sorted by name, would lose.
    std::vector<std::string> order_;
};

}  // namespace lodmatch

// The last lines of a program's output, kept for the error box of a failed
// run.
#pragma once

#include <algorithm>
#include <cstddef>
#include <deque>
#include <string>
#include <vector>

// The last non-blank lines of a stream that arrives in pieces, each cut to
// tailWidth characters: enough for the engine's reason without holding a
// long run's output.
class LineTail {
  public:
    static constexpr std::size_t tailLines = 5;
    static constexpr std::size_t tailWidth = 400;

    void add(const char* data, std::size_t size) {
        const char* const end = data + size;
        while (data != end) {
            const char* const lineEnd = std::find(data, end, '\n');
            const std::size_t room = tailWidth - std::min(tailWidth, line_.size());
            const std::size_t length = static_cast<std::size_t>(lineEnd - data);
            line_.append(data, std::min(room, length));
            cut_ = cut_ || length > room;
            if (lineEnd == end) {
                return;
            }
            endLine();
            data = lineEnd + 1;
        }
    }

    // The kept lines, the last one included when no line end closed it.
    std::vector<std::string> finish() {
        endLine();
        return {lines_.begin(), lines_.end()};
    }

  private:
    void endLine() {
        const auto lastShown = line_.find_last_not_of(" \t\r\f\v");
        if (lastShown != std::string::npos) {
            line_.erase(lastShown + 1);
            lines_.push_back(cut_ ? line_ + "..." : line_);
            if (lines_.size() > tailLines) {
                lines_.pop_front();
            }
        }
        line_.clear();
        cut_ = false;
    }

    std::string line_;
    bool cut_ = false;
    std::deque<std::string> lines_;
};

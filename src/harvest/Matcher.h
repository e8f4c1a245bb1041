#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace quorvant {

// A fixed pattern compiled once (PCRE2, 8-bit, DOTALL, case-sensitive, JIT where
// available) and shared by every search that uses it.
class Pattern {
public:
    explicit Pattern(std::string_view expression);
    ~Pattern();

    const std::string& expression() const { return expression_; }
    struct Impl;
    const Impl& impl() const { return *impl_; }

private:
    std::string expression_;
    std::unique_ptr<Impl> impl_;
};

// The search object of a run: an input text (a copy), the pattern set last, and the last
// match. Leftmost match; "next" goes on from where the last match ended (one further after
// an empty match). Bytes are searched as they are (Windows-1251 text).
class Matcher {
public:
    Matcher();
    ~Matcher();

    void setInput(std::string_view text); // copied; keeps the pattern
    const std::string& input() const { return input_; }
    void setPattern(const Pattern& pattern); // keeps the input

    bool exec(); // first match from the start of the input
    bool execNext(); // only after a match was found
    // Capture group 1 of the last match; empty when it took no part or nothing matched.
    std::string group1() const;

private:
    struct MatchData;
    std::string input_;
    const Pattern* pattern_ = nullptr;
    std::unique_ptr<MatchData> match_;
    bool matched_ = false;
};

} // namespace quorvant

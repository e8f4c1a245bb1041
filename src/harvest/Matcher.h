#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace quorvant {

// A fixed pattern (PCRE2, 8-bit, DOTALL, case-sensitive, JIT where available), compiled once.
class Pattern {
public:
    explicit Pattern(std::string_view expression);
    ~Pattern();

    const std::string& expression() const { return expression_; }

private:
    friend class Matcher;
    struct Impl;
    std::string expression_;
    std::unique_ptr<Impl> impl_;
};

// The search object of a page: its input text (moved in: a page is held once), the pattern set
// last and the last match, leftmost; "next" goes on where it ended (one further after an empty
// one). Bytes as they are.
class Matcher {
public:
    Matcher();
    ~Matcher();

    void setInput(std::string text); // keeps the pattern
    const std::string& input() const { return input_; }
    void setPattern(const Pattern& pattern); // keeps the input
    // Once it holds, every search finds nothing: a page that nobody waits for is left at once.
    void setAbandoned(std::function<bool()> abandoned) { abandoned_ = std::move(abandoned); }

    bool exec() { return search(0); } // first match from the start of the input
    bool execNext(); // only after a match was found
    std::string group1() const; // of the last match; empty if it took no part or none was found

private:
    bool search(std::size_t offset);

    struct MatchData;
    std::string input_;
    const Pattern* pattern_ = nullptr;
    std::function<bool()> abandoned_;
    std::unique_ptr<MatchData> match_;
    bool matched_ = false;
};

} // namespace quorvant

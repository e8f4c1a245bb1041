#include "harvest/Matcher.h"

#include "common/CHandle.h"
#include "common/Cp1251.h"
#include "common/Error.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cstdint>
#include <new>

namespace quorvant {
namespace {

// Work allowed for one search; hitting it counts as no match, as a page without the marker
// would. A page of near-matches (thousands of openings, no closing marker) must not scan to the
// end from every opening: the JIT gives up on those at once, and this bounds the rest. A genuine
// match costs a step per byte of its lazy group: only a capture of some 10 MB would hit it.
constexpr uint32_t kMatchLimit = 10'000'000;

pcre2_match_context* matchContext()
{
    static const CHandle<pcre2_match_context, pcre2_match_context_free> context = [] {
        CHandle<pcre2_match_context, pcre2_match_context_free> made(pcre2_match_context_create(nullptr));
        if (made)
            pcre2_set_match_limit(made.get(), kMatchLimit);
        return made;
    }();
    return context.get();
}

std::string errorText(int code)
{
    PCRE2_UCHAR buffer[256];
    const int length = pcre2_get_error_message(code, buffer, sizeof buffer);
    if (length < 0)
        return "error " + std::to_string(code);
    return std::string(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(length));
}

} // namespace

struct Pattern::Impl {
    CHandle<pcre2_code, pcre2_code_free> code;
};

Pattern::Pattern(std::string_view expression)
    : expression_(expression)
    , impl_(std::make_unique<Impl>())
{
    int error = 0;
    PCRE2_SIZE offset = 0;
    // Bytes are Windows-1251: no UTF mode, and a pattern may not switch it on either.
    impl_->code.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(expression_.data()), expression_.size(),
        PCRE2_DOTALL | PCRE2_NEVER_UTF | PCRE2_NEVER_UCP, &error, &offset, nullptr));
    if (!impl_->code)
        throw Error("The pattern '" + cp1251::toUtf8(expression_) + "' does not compile: " + errorText(error)
            + " at offset " + std::to_string(offset));
    // Without JIT support the interpreter does the same job, only slower.
    pcre2_jit_compile(impl_->code.get(), PCRE2_JIT_COMPLETE);
}

Pattern::~Pattern() = default;

struct Matcher::MatchData {
    // Room for the whole match and group 1; further groups are not read.
    CHandle<pcre2_match_data, pcre2_match_data_free> data { pcre2_match_data_create(2, nullptr) };
    PCRE2_SIZE end = 0; // where the last match ended
    bool empty = false; // whether the last match was empty

    bool search(const Pattern* pattern, const std::string& input, PCRE2_SIZE offset)
    {
        if (!pattern || offset > input.size())
            return false;
        const int rc = pcre2_match(pattern->impl().code.get(), reinterpret_cast<PCRE2_SPTR>(input.data()),
            input.size(), offset, 0, data.get(), matchContext());
        // Below zero: no match, or the match limit hit; zero: further groups did not fit.
        if (rc < 0)
            return false;
        const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
        end = ovector[1];
        empty = ovector[0] == ovector[1];
        return true;
    }
};

Matcher::Matcher()
    : match_(std::make_unique<MatchData>())
{
    if (!match_->data)
        throw std::bad_alloc();
}

Matcher::~Matcher() = default;

void Matcher::setInput(std::string_view text)
{
    input_.assign(text); // into the room the last input left
    matched_ = false;
}

void Matcher::setPattern(const Pattern& pattern)
{
    pattern_ = &pattern;
    matched_ = false;
}

bool Matcher::exec()
{
    return matched_ = match_->search(pattern_, input_, 0);
}

bool Matcher::execNext()
{
    if (!matched_)
        return false;
    // An empty match would be found again at the same place: step over one byte.
    return matched_ = match_->search(pattern_, input_, match_->end + (match_->empty ? 1 : 0));
}

std::string Matcher::group1() const
{
    if (!matched_)
        return {};
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(match_->data.get());
    if (pcre2_get_ovector_count(match_->data.get()) < 2 || ovector[2] == PCRE2_UNSET)
        return {};
    return input_.substr(ovector[2], ovector[3] - ovector[2]);
}

} // namespace quorvant

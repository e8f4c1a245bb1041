#include "harvest/Matcher.h"

#include "common/CHandle.h"
#include "common/Cp1251.h"
#include "common/Error.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cstdint>
#include <new>
#include <utility>

namespace quorvant {

// Work allowed for one search; hitting it counts as no match, as a page without the marker
// would. A page of near-matches (thousands of openings, no closing marker) must not scan to the
// end from every opening: the JIT gives up on those at once, and this bounds the rest. A genuine
// match costs a step per byte of its lazy group: only a capture of some 10 MB would hit it.
constexpr uint32_t kMatchLimit = 10'000'000;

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
    if (!impl_->code) {
        PCRE2_UCHAR why[256] = {};
        pcre2_get_error_message(error, why, sizeof why);
        throw Error("The pattern '" + cp1251::toUtf8(expression_) + "' does not compile: "
            + reinterpret_cast<const char*>(why) + " at offset " + std::to_string(offset));
    }
    // Without JIT support the interpreter does the same job, only slower.
    pcre2_jit_compile(impl_->code.get(), PCRE2_JIT_COMPLETE);
}

Pattern::~Pattern() = default;

struct Matcher::MatchData {
    // Room for the whole match and group 1; further groups are not read.
    CHandle<pcre2_match_data, pcre2_match_data_free> data { pcre2_match_data_create(2, nullptr) };
    CHandle<pcre2_match_context, pcre2_match_context_free> context { pcre2_match_context_create(nullptr) };
};

Matcher::Matcher()
    : match_(std::make_unique<MatchData>())
{
    if (!match_->data || !match_->context)
        throw std::bad_alloc();
    pcre2_set_match_limit(match_->context.get(), kMatchLimit);
}

Matcher::~Matcher() = default;

void Matcher::setInput(std::string text)
{
    input_ = std::move(text);
    matched_ = false;
}

void Matcher::setPattern(const Pattern& pattern)
{
    pattern_ = &pattern;
    matched_ = false;
}

bool Matcher::search(std::size_t offset)
{
    // Below zero: no match, or the match limit hit; zero: further groups did not fit.
    matched_ = pattern_ && offset <= input_.size() && !(abandoned_ && abandoned_())
        && pcre2_match(pattern_->impl_->code.get(), reinterpret_cast<PCRE2_SPTR>(input_.data()),
               input_.size(), offset, 0, match_->data.get(), match_->context.get())
            >= 0;
    return matched_;
}

bool Matcher::execNext()
{
    const PCRE2_SIZE* last = pcre2_get_ovector_pointer(match_->data.get());
    // An empty match would be found again at the same place: step over one byte.
    return matched_ && search(last[1] + (last[0] == last[1] ? 1 : 0));
}

std::string Matcher::group1() const
{
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(match_->data.get());
    if (!matched_ || ovector[2] == PCRE2_UNSET)
        return {};
    return input_.substr(ovector[2], ovector[3] - ovector[2]);
}

} // namespace quorvant

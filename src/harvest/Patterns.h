#pragma once

#include "harvest/Matcher.h"

// The site's markers, each compiled on first use and kept for the life of the program. Besides
// the group's ".*?" none holds a metacharacter.
namespace quorvant::patterns {

inline const Pattern& pagination()
{
    static const Pattern pattern(R"re(<li class="act"><span>1</span></li>(.*?)<li class="wrStr">)re");
    return pattern;
}

inline const Pattern& lastPage()
{
    static const Pattern pattern(R"re(">(.*?)</a>)re");
    return pattern;
}

inline const Pattern& adLink()
{
    static const Pattern pattern(R"re(<div class="h3"><a href="(.*?)">)re");
    return pattern;
}

inline const Pattern& companyName()
{
    static const Pattern pattern(R"re(<div class="padB10 nameConpany"><b>(.*?)</b></div>)re");
    return pattern;
}

inline const Pattern& email()
{
    static const Pattern pattern(R"re(<a class="wrapIcons" href="mailto:(.*?)"><span)re");
    return pattern;
}

inline const Pattern& phone()
{
    static const Pattern pattern(
        R"re(<div class="wrapIcons"><span class="ico-set ico-phone"></span>(.*?)</div>)re");
    return pattern;
}

} // namespace quorvant::patterns

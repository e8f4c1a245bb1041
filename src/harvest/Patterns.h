#pragma once

#include "harvest/Matcher.h"

namespace quorvant {

// The site's markers, compiled together on first use and kept for the life of the program.
// Besides the group's ".*?" none holds a metacharacter.
struct Patterns {
    Pattern pagination { R"re(<li class="act"><span>1</span></li>(.*?)<li class="wrStr">)re" };
    Pattern lastPage { R"re(">(.*?)</a>)re" };
    Pattern adLink { R"re(<div class="h3"><a href="(.*?)">)re" };
    Pattern companyName { R"re(<div class="padB10 nameConpany"><b>(.*?)</b></div>)re" };
    Pattern email { R"re(<a class="wrapIcons" href="mailto:(.*?)"><span)re" };
    Pattern phone { R"re(<div class="wrapIcons"><span class="ico-set ico-phone"></span>(.*?)</div>)re" };
};

inline const Patterns& patterns()
{
    static const Patterns compiled;
    return compiled;
}

} // namespace quorvant

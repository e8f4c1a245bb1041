/*
 * Each function puts its argument, unescaped, between fixed pieces of markup, so a test page is
 * made by joining the results.
 */
#include "SiteMarkup.h"

namespace markup {

std::string pagination(const std::string& links)
{
    return R"(<ul><li class="act"><span>1</span></li>)" + links
        + R"(<li class="wrStr"><a href="#">&gt;</a></li></ul>)";
}

std::string pageLink(const std::string& text)
{
    // The result begins with the end of an opening tag; a caller that needs a whole link puts the
    // tag's start before it.
    return R"(">)" + text + "</a>";
}

std::string adLink(const std::string& path)
{
    return R"(<div class="item"><div class="h3"><a href=")" + path
        + R"(">Ad</a></div></div>)"
          "\n";
}

std::string name(const std::string& text)
{
    return R"(<div class="padB10 nameConpany"><b>)" + text + "</b></div>\n";
}

std::string email(const std::string& text)
{
    return R"(<a class="wrapIcons" href="mailto:)" + text
        + R"("><span class="ico-set ico-mail"></span></a>)"
          "\n";
}

std::string phone(const std::string& text)
{
    return R"(<div class="wrapIcons"><span class="ico-set ico-phone"></span>)" + text + "</div>\n";
}

} // namespace markup

#pragma once

#include "harvest/Matcher.h"

// The site's markers, compiled once for the life of the program.
namespace quorvant::patterns {

const Pattern& pagination(); // <li class="act"><span>1</span></li>(.*?)<li class="wrStr">
const Pattern& lastPage(); // ">(.*?)</a>
const Pattern& adLink(); // <div class="h3"><a href="(.*?)">
const Pattern& companyName(); // <div class="padB10 nameConpany"><b>(.*?)</b></div>
const Pattern& email(); // <a class="wrapIcons" href="mailto:(.*?)"><span
const Pattern& phone(); // <div class="wrapIcons"><span class="ico-set ico-phone"></span>(.*?)</div>

} // namespace quorvant::patterns

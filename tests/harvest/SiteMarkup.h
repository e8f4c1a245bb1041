#pragma once

#include <string>

// Pieces of the site's pages around the texts the markers capture. (Kept out of the test
// files: moc misreads raw string literals that hold an odd number of quotes.)
namespace markup {

std::string pagination(const std::string& links); // the block after the active page "1"
std::string pageLink(const std::string& text); // a link as the last-page marker sees it
std::string adLink(const std::string& path);
std::string name(const std::string& text);
std::string email(const std::string& text);
std::string phone(const std::string& text);

} // namespace markup

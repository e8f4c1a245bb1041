// The crawl's parsing of any listing page and any ad page: the page count, the ad links and
// the fields of an ad, each held to what plain text search finds in the page text.

#include "FuzzCheck.h"
#include "LazyMatch.h"
#include "common/Cp1251.h"
#include "common/Error.h"
#include "harvest/Crawl.h"
#include "harvest/Patterns.h"
#include "harvest/SiteAddress.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace {

using namespace quorvant;

// A whole-text decimal within 32 bits, an optional sign in front.
std::optional<int> decimal(const std::string& text)
{
    // A copy, so that a leading plus can be cut off: std::from_chars accepts a minus but no plus.
    // "+12" gives 12.
    std::string digits = text;
    if (!digits.empty() && digits[0] == '+')
        digits.erase(0, 1);
    // The empty test comes first, since digits[0] is read further on. A lone minus needs its own
    // test, because the search for other characters starts after it and would find none.
    if (digits.empty() || digits == "-"
        || digits.find_first_not_of("0123456789", digits[0] == '-' ? 1 : 0) != std::string::npos)
        return std::nullopt;
    int value = 0;
    // The characters are known to be digits by now, so what can still fail is the range:
    // 2147483647 passes and 2147483648 gives no value.
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return value;
}

void checkPageCount(const std::string& body)
{
    Matcher regex;
    toPageText(body, regex);
    // Read back from the matcher, so that the plain search and the engine work on the same
    // converted text and not on the raw body. The other page checks do the same.
    const std::string text = regex.input();

    const auto blocks = fuzz::lazyMatches(text, fuzz::markersOf(patterns().pagination));
    // A page without a pagination block counts as one page; no value means that an error is
    // expected.
    std::optional<int> expected = 1;
    std::string shown;
    if (!blocks.empty()) {
        std::string tail = blocks[0];
        // Only the last 21 bytes of the first block count: a block of 30 loses its first 9, a
        // shorter one is kept whole.
        if (tail.size() > 21)
            tail.erase(0, tail.size() - 21);
        const auto links = fuzz::lazyMatches(tail, fuzz::markersOf(patterns().lastPage));
        // Without a link the whole tail is read as the number, so an empty block leads to the
        // error.
        shown = links.empty() ? tail : links[0];
        expected = decimal(shown);
    }
    try {
        const int count = pageCountOf(regex);
        // Fails as well when a count comes back although an error was expected; the handler below
        // covers the opposite case.
        FUZZ_CHECK(expected && count == *expected);
    } catch (const Error& error) {
        FUZZ_CHECK(!expected);
        // The message quotes the text first; it goes out as a C string: a NUL in the page ends it there.
        const std::string quoted = "«" + cp1251::toUtf8(shown) + "»";
        const std::string message = error.what();
        const std::size_t nul = quoted.find('\0');
        FUZZ_CHECK(nul == std::string::npos ? message.starts_with(quoted) : message == quoted.substr(0, nul));
    }
}

void checkAdLinks(const std::string& body, const std::string& root)
{
    Matcher regex;
    toPageText(body, regex);
    const std::string text = regex.input();
    const std::vector<std::string> links = adLinksOf(regex, root);
    const auto paths = fuzz::lazyMatches(text, fuzz::markersOf(patterns().adLink));
    // Checked before the loop, which uses one index for both lists. Repeated links must be kept,
    // in page order.
    FUZZ_CHECK(links.size() == paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        FUZZ_CHECK(links[i] == root + paths[i]);
        onSite(root, links[i]); // any text: an answer, never a crash
    }
}

void checkAd(const std::string& body)
{
    Matcher regex;
    toPageText(body, regex);
    const std::string text = regex.input();
    const AdContacts ad = adContactsOf(regex);

    const auto names = fuzz::lazyMatches(text, fuzz::markersOf(patterns().companyName));
    const auto emails = fuzz::lazyMatches(text, fuzz::markersOf(patterns().email));
    const auto phones = fuzz::lazyMatches(text, fuzz::markersOf(patterns().phone));
    // One match of any kind is enough: an ad with a phone but no name is found, and its name is
    // empty.
    FUZZ_CHECK(ad.found == (!names.empty() || !emails.empty() || !phones.empty()));
    // Three matches give the first two, one gives one, none an empty list. The signed size keeps
    // the arithmetic in the iterators' own difference type.
    const auto firstTwo = [](const std::vector<std::string>& found) {
        return std::vector<std::string>(
            found.begin(), found.begin() + std::min<std::ptrdiff_t>(std::ssize(found), 2));
    };
    FUZZ_CHECK(ad.name == (names.empty() ? std::string() : names[0]));
    FUZZ_CHECK(ad.emails == firstTwo(emails));
    FUZZ_CHECK(ad.phones == firstTwo(phones));
}

void checkAddresses(const std::string& entered, int page)
{
    const std::string root = siteRoot(entered, ".ru");
    // The root must be a leading part of what was entered: either all of it, or a part that ends
    // in ".ru".
    FUZZ_CHECK(entered.starts_with(root));
    FUZZ_CHECK(root == entered || root.ends_with(".ru"));
    // The page may be any int, negative ones included; only the start of the address is held to a
    // rule, with the entered text unchanged in front.
    const std::string address = listingPageAddress(entered, page);
    FUZZ_CHECK(address.starts_with(entered + "page_len100/"));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    const char* roots[]
        = { "http://shop.ru", "http://127.0.0.1:8080/demo.ru", "http://shop.ru:81", "shop.ru" };
    const std::string root = roots[input.ConsumeIntegralInRange<int>(0, 3)];
    const int page = input.ConsumeIntegral<int>();
    // The provider ends this text early at a backslash followed by another character, which lets
    // one input carry both pages. The ad takes all that remains, so it has to be read last.
    const std::string listing = input.ConsumeRandomLengthString(1 << 16);
    const std::string ad = input.ConsumeRemainingBytesAsString();

    checkPageCount(listing);
    checkAdLinks(listing, root);
    checkAd(ad);
    // Text shorter than 200 bytes is passed whole, and an empty one is valid too.
    checkAddresses(listing.substr(0, 200), page);
    return 0;
}

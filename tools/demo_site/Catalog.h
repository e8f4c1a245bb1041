#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quorvant::demo {

// What an ad page shows about its advertiser. Many ads share one company, so the same
// name and contacts appear under several ads.
struct Contacts {
    bool hasName = false;
    std::string name; // UTF-8 as it stands in the page: character references, line breaks and blanks kept
    std::vector<std::string> emails;
    std::vector<std::string> phones;
};

struct Ad {
    int index = 0; // position in the catalogue
    long id = 0; // number in the ad's address
    std::string title;
    std::string price;
    std::string city;
    Contacts contacts;
};

// The contacts an ad shows on a site of big cells: a name, two e-mails and two phones of exactly
// cellKb kilobytes each, ASCII, distinct from ad to ad.
Contacts bigCells(const Ad& ad, int cellKb);

// The deterministic content of the demo site: its ads and the order in which the listing
// shows them. Every even listing page opens with the last ad of the page before it, so that
// some ads are listed twice, as happens when new ads push the list down while it is read.
class Catalog {
public:
    Catalog(int ads, int adsPerPage, std::uint64_t seed);

    const std::vector<Ad>& ads() const { return ads_; }
    const std::vector<int>& links() const { return links_; } // ad indexes in listing order
    int adsPerPage() const { return adsPerPage_; }
    int pageCount() const; // pages holding the links; at least 1
    std::span<const int> page(int n) const; // links of page n (from 1); empty outside
    const Ad* findById(long id) const;
    std::uint64_t seed() const { return seed_; }

private:
    std::uint64_t seed_;
    int adsPerPage_;
    std::vector<Ad> ads_;
    std::vector<int> links_;
};

} // namespace quorvant::demo

/*
 * Builds the listing, ad and error pages as HTML by appending to one string: head() opens the
 * body, a render function adds its content, and foot() closes the document. Texts go in as they
 * stand, so they have to be valid HTML already. The random choices of an ad page come from a
 * generator seeded by the catalogue and the ad, so the same arguments give the same page each
 * time.
 */
#include "Pages.h"

#include "Rng.h"

#include <array>
#include <string_view>

namespace quorvant::demo {
namespace {

// pick() chooses by position, so reordering, adding or removing a sentence changes the ad pages
// produced for a given seed.
constexpr std::array<std::string_view, 8> kSentences = {
    "Работаем без выходных, доставка по городу и области в день заказа.",
    "Все товары сертифицированы, предоставляем полный пакет документов.",
    "Возможна оплата по безналичному расчёту с НДС, скидки постоянным клиентам.",
    "Опыт работы более десяти лет, гарантия на все виды работ &mdash; два года.",
    "Звоните в любое время, ответим на вопросы и поможем с выбором.",
    "Склад находится в черте города, удобный подъезд для грузового транспорта.",
    "Цены указаны за единицу товара; при заказе от 100 000 руб. &mdash; индивидуальные условия.",
    "Выезд специалиста на объект бесплатно, замер и расчёт стоимости в течение часа.",
};

// Leaves the body element open for the caller; foot() has to follow. sitePath carries no trailing
// slash, because each link adds its own.
void head(std::string& out, const std::string& title, const std::string& sitePath)
{
    out += "<!DOCTYPE html>\n<html lang=\"ru\">\n<head>\n"
           "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
    out += title;
    out += " &mdash; Демо-доска объявлений</title>\n<link rel=\"stylesheet\" href=\"";
    out += sitePath;
    out += "/static/main.css\">\n</head>\n<body>\n<div class=\"header\">\n <a class=\"logo\" href=\"";
    out += sitePath;
    out += "/\">Демо-доска объявлений</a>\n <ul class=\"nav\">\n  <li><a href=\"";
    out += sitePath;
    out += "/catalog/\">Все объявления</a></li>\n  <li><a href=\"";
    out += sitePath;
    out += "/catalog/uslugi/\">Услуги</a></li>\n  <li><a href=\"";
    out += sitePath;
    out += "/add/\">Подать объявление</a></li>\n </ul>\n</div>\n";
}

void foot(std::string& out)
{
    out += "<div class=\"footer\">\n <p>&copy; 2009&ndash;2024 Демо-доска объявлений. "
           "Все права защищены.</p>\n <p>Администрация сайта не несёт ответственности за содержание "
           "объявлений.</p>\n</div>\n</body>\n</html>\n";
}

// catalogPath must end in a slash: "/demo.ru/catalog/" and "3" give
// "/demo.ru/catalog/page_len100/page3/". The number is a string so that a last page such as "abc"
// can be linked too.
std::string pagePath(const std::string& catalogPath, const std::string& number)
{
    return catalogPath + "page_len100/page" + number + "/";
}

// The pager the site shows: the current page, a few neighbours, an ellipsis and the last page.
// 64-bit numbers: the page after a claimed last page of 2,147,483,647 must not overflow.
void pager(std::string& out, long long current, const std::string& last, long long lastNumber,
    const std::string& catalogPath)
{
    // On page 1 of 280 this gives 1, links to 2, 3, 4 and 5, the ellipsis, 280 and the link to
    // page 2 as the next one.
    out += "<div class=\"pager\">\n<ul>";
    if (current > 1)
        out += "<li class=\"prev\"><a href=\"" + pagePath(catalogPath, std::to_string(current - 1))
            + "\">&larr;</a></li>";
    out += "<li class=\"act\"><span>" + std::to_string(current) + "</span></li>";
    long long shown = current;
    // Stops short of the last page, which gets its own link below and would otherwise appear
    // twice.
    for (long long n = current + 1; n <= current + 4 && n < lastNumber; ++n) {
        out += "<li><a href=\"" + pagePath(catalogPath, std::to_string(n)) + "\">" + std::to_string(n)
            + "</a></li>";
        shown = n;
    }
    // The ellipsis appears only where a page is skipped: after 5 it is left out when the last page
    // is 6 and shown when it is 7.
    if (lastNumber > shown + 1)
        out += "<li class=\"dots\"><span>&hellip;</span></li>";
    // Compares text rather than numbers, so "0" and "abc" still get their link.
    if (last != std::to_string(current))
        out += "<li><a href=\"" + pagePath(catalogPath, last) + "\">" + last + "</a></li>";
    // Written on every page, the last one included, so a client cannot tell the end of the list by
    // this link's absence.
    out += "<li class=\"wrStr\"><a href=\"" + pagePath(catalogPath, std::to_string(current + 1))
        + "\">Следующая &rarr;</a></li></ul>\n</div>\n";
}

} // namespace

std::string renderListingPage(const Catalog& catalog, int page, const ListingLook& look)
{
    std::string out;
    out.reserve(40'000);
    // Cuts "/demo.ru/s/stall/catalog/" down to "/demo.ru/s/stall", so the links in the page head
    // stay within the scenario.
    const std::string sitePath = look.catalogPath.substr(0, look.catalogPath.find("/catalog/"));
    head(out, "Все объявления, страница " + std::to_string(page), sitePath);
    out += "<div class=\"content\">\n<h1>Все объявления</h1>\n"
           "<div class=\"filter\"><form action=\"\" method=\"get\"><input type=\"text\" name=\"q\" "
           "placeholder=\"Поиск по объявлениям\"><button>Найти</button></form></div>\n<div class=\"list\">\n";
    // contentPage changes only which ads are listed; the title and the pager keep the requested
    // page number.
    for (int index : catalog.page(look.contentPage > 0 ? look.contentPage : page)) {
        const Ad& ad = catalog.ads()[std::size_t(index)];
        out += "<div class=\"item\">\n <div class=\"h3\"><a href=\"";
        out += look.linkOf(ad);
        out += "\">";
        out += ad.title;
        out += "</a></div>\n <div class=\"info\">";
        out += ad.city;
        out += ", <span class=\"price\">";
        out += ad.price;
        out += "</span></div>\n</div>\n";
    }
    out += "</div>\n";
    if (look.lastPageText) {
        long long lastNumber = 0;
        // Characters other than digits are skipped, so "abc" gives 0 and the pager shows no
        // neighbours. Digits are no longer taken once the value reaches 100,000,000,000, which
        // keeps it below 10^12 and far from overflow.
        for (char c : *look.lastPageText)
            lastNumber = (c >= '0' && c <= '9' && lastNumber < 100'000'000'000) ? lastNumber * 10 + (c - '0')
                                                                                : lastNumber;
        pager(out, page, *look.lastPageText, lastNumber, look.catalogPath);
    }
    out += "</div>\n";
    foot(out);
    return out;
}

std::string renderAdPage(const Catalog& catalog, const Ad& ad, int padKb, const std::string& sitePath)
{
    // The draws below come from one sequence, so adding or moving one changes all the later
    // choices on the page.
    Rng rng(catalog.seed(), 3, std::uint64_t(ad.index));
    const Contacts& c = ad.contacts;
    // Room for the page at once, and the contacts appended without temporaries: on a site of big
    // cells each one is megabytes.
    std::size_t contactBytes = c.name.size();
    // An e-mail counts twice because it is written in the href and again as the link text.
    for (const std::string& mail : c.emails)
        contactBytes += 2 * mail.size();
    for (const std::string& phone : c.phones)
        contactBytes += phone.size();
    std::string out;
    out.reserve(std::size_t(padKb) * 1024 + contactBytes + 8000);
    head(out, ad.title, sitePath);
    out += "<div class=\"content\">\n<div class=\"breadcrumbs\"><a href=\"" + sitePath
        + "/catalog/\">Все объявления</a> &raquo; " + ad.city + "</div>\n<h1>" + ad.title + "</h1>\n";
    out += "<div class=\"adInfo\">Объявление №" + std::to_string(ad.id) + ", <span class=\"price\">"
        + ad.price + "</span></div>\n<div class=\"contacts\">\n";
    if (c.hasName) {
        out += "<div class=\"padB10 nameConpany\"><b>";
        out += c.name;
        out += "</b></div>\n";
    }
    out += "<div class=\"padB10\">Город: " + ad.city + "</div>\n";
    for (const std::string& mail : c.emails) {
        out += "<a class=\"wrapIcons\" href=\"mailto:";
        out += mail;
        out += "\"><span class=\"ico-set ico-mail\"></span>";
        out += mail;
        out += "</a>\n";
    }
    for (const std::string& phone : c.phones) {
        out += "<div class=\"wrapIcons\"><span class=\"ico-set ico-phone\"></span>";
        out += phone;
        out += "</div>\n";
    }
    if (c.emails.empty() && c.phones.empty())
        out += "<div class=\"wrapIcons\"><span class=\"ico-set ico-info\"></span>Контакты скрыты</div>\n";
    out += "</div>\n<div class=\"description\">\n";
    // Gives 2 to 5 paragraphs. The count is drawn once, in the initializer; in the condition it
    // would be drawn anew on each pass.
    for (int i = 0, n = 2 + rng.below(4); i < n; ++i)
        out += "<p>" + std::string(rng.pick(kSentences)) + "</p>\n";
    out += "</div>\n";

    const std::size_t target = std::size_t(padKb) * 1024;
    // The test for an empty catalogue protects the modulo below from a zero divisor. With padKb at
    // 0 the target is 0 and the block is left out.
    if (out.size() < target && !catalog.ads().empty()) {
        out += "<div class=\"similar\">\n<h2>Похожие объявления</h2>\n";
        // Stops 600 bytes early, leaving room for one more item and the end of the page, so the
        // size comes out near the target, not exactly on it. For padKb 100 the target is 102400
        // bytes and items are added while the page is below 101800.
        for (std::size_t k = 1; out.size() + 600 < target; ++k) {
            // Steps through the catalogue 13 ads at a time and wraps around: ad 5 of 100 is
            // followed by 18, 31 and 44. A small catalogue repeats its ads until the page is full.
            const Ad& other = catalog.ads()[(std::size_t(ad.index) + k * 13) % catalog.ads().size()];
            out += "<div class=\"simItem\"><a href=\"" + sitePath + "/ad/" + std::to_string(other.id)
                + ".html\">" + other.title + "</a> <span class=\"price\">" + other.price
                + "</span> <span class=\"city\">" + other.city + "</span>\n<p>"
                + std::string(rng.pick(kSentences)) + "</p></div>\n";
        }
        out += "</div>\n";
    }
    out += "</div>\n";
    foot(out);
    return out;
}

std::string renderErrorPage(int status, const std::string& sitePath)
{
    // Any status other than 404 and 403 gets the server error title, while the heading still shows
    // the actual number.
    const std::string title = status == 404 ? "Страница не найдена"
        : status == 403                     ? "Доступ запрещён"
                                            : "Ошибка сервера";
    std::string out;
    head(out, title, sitePath);
    out += "<div class=\"content\"><h1>" + std::to_string(status) + " &mdash; " + title + "</h1></div>\n";
    foot(out);
    return out;
}

} // namespace quorvant::demo

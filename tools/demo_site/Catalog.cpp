/*
 * Makes up the content of the demo site from a seed: companies with awkwardly written names, ads
 * that share them, and the order in which the listing shows the ads. The Catalog constructor does
 * the work, and the lookups after it only read the result. Each company and each ad draws from a
 * generator keyed by its own number, so it does not matter which others were made before it.
 * Within one generator the order of the draws decides the outcome: moving, adding or dropping one
 * changes the catalogue that a given seed gives.
 */
#include "Catalog.h"

#include "Rng.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>
#include <unordered_map>

namespace quorvant::demo {
namespace {

struct Stem {
    std::string_view name;
    std::string_view slug;
};

constexpr std::array<Stem, 40> kStems = { {
    { "Ромашка", "romashka" },
    { "Стройресурс", "stroyresurs" },
    { "Северный ветер", "sevveter" },
    { "Альфа-Сервис", "alfaservis" },
    { "Уральские самоцветы", "uralgems" },
    { "Техно-Мир", "tehnomir" },
    { "Восток", "vostok" },
    { "Гарант", "garant" },
    { "Русский лес", "ruslesa" },
    { "Меридиан", "meridian" },
    { "Сибирская механика", "sibmeh" },
    { "Волга-Транс", "volgatrans" },
    { "Берёзка", "berezka" },
    { "Янтарь", "yantar" },
    { "Эдельвейс", "edelveis" },
    { "Кедр", "kedr" },
    { "Полярная звезда", "polstar" },
    { "Добрый мастер", "dobmaster" },
    { "Профиль-М", "profilm" },
    { "СтальКонструкция", "stalkon" },
    { "Электрон", "elektron" },
    { "Чистый дом", "chistydom" },
    { "Апельсин", "apelsin" },
    { "Енисей", "enisey" },
    { "Жемчужина", "zhemchug" },
    { "Айсберг", "aisberg" },
    { "Щит и меч", "shchit" },
    { "Фаворит", "favorit" },
    { "Цемент-Опт", "cementopt" },
    { "Южный берег", "yubereg" },
    { "Ёлочка", "elochka" },
    { "Хлебодар", "hlebodar" },
    { "Шанс", "shans" },
    { "Империал", "imperial" },
    { "Лидер", "lider" },
    { "Новострой", "novostroy" },
    { "Тёплый край", "teplkrai" },
    { "Вектор", "vektor" },
    { "Мегаполис", "megapolis" },
    { "Океан", "okean" },
} };

constexpr std::array<std::string_view, 6> kForms = { "ООО", "ЗАО", "АО", "ТД", "ПК", "Группа компаний" };

constexpr std::array<std::string_view, 16> kSurnames = {
    "Иванов И. И.",
    "Петрова А. С.",
    "Кузнецов Д. В.",
    "Смирнова Е. Н.",
    "Соколов П. А.",
    "Попова О. Г.",
    "Лебедев С. М.",
    "Козлова Т. Ю.",
    "Новиков А. Р.",
    "Морозова Л. К.",
    "Волков Н. Е.",
    "Фёдорова И. В.",
    "Михайлов Ю. Ю.",
    "Алексеева М. Д.",
    "Зайцев Г. Ф.",
    "Щукина Э. Б.",
};

constexpr std::array<std::string_view, 6> kMailUsers
    = { "info", "sales", "director", "office", "zakaz", "manager" };
constexpr std::array<std::string_view, 4> kMailHosts = { "mail.ru", "yandex.ru", "gmail.com", "bk.ru" };
constexpr std::array<std::string_view, 8> kAreaCodes
    = { "495", "812", "343", "383", "846", "861", "912", "800" };

constexpr std::array<std::string_view, 24> kItems = {
    "Станок токарный 16К20",
    "Кирпич облицовочный",
    "Доска обрезная 50х150",
    "Грузоперевозки по городу",
    "Ремонт квартир под ключ",
    "Пиломатериалы оптом",
    "Металлопрокат со склада",
    "Офисная мебель",
    "Услуги экскаватора",
    "Сэндвич-панели",
    "Спецодежда для рабочих",
    "Бетон М300 с доставкой",
    "Кухонный гарнитур на заказ",
    "Уборка помещений",
    "Окна ПВХ",
    "Натяжные потолки",
    "Бухгалтерские услуги",
    "Печать баннеров",
    "Автозапчасти для грузовиков",
    "Семена и удобрения",
    "Кровельные материалы",
    "Тротуарная плитка",
    "Дизельный генератор 30 кВт",
    "Аренда склада 500 м²",
};
constexpr std::array<std::string_view, 4> kVerbs = { "Продам", "Предлагаем", "Купим", "Сдаётся" };
constexpr std::array<std::string_view, 10> kCities = {
    "Москва",
    "Санкт-Петербург",
    "Екатеринбург",
    "Новосибирск",
    "Самара",
    "Краснодар",
    "Казань",
    "Пермь",
    "Уфа",
    "Нижний Новгород",
};

std::string digits(Rng& rng, int count)
{
    std::string out;
    for (int i = 0; i < count; ++i)
        out.push_back(char('0' + rng.below(10)));
    return out;
}

std::string phone(Rng& rng)
{
    const std::string area(rng.pick(kAreaCodes));
    // Separate initialisers run from left to right, which keeps the draws in a fixed order; calls
    // inside one expression could run in any order and differ between compilers.
    const std::string a = digits(rng, 3), b = digits(rng, 2), c = digits(rng, 2);
    switch (rng.below(6)) {
    case 0:
        return "+7 (" + area + ") " + a + "-" + b + "-" + c;
    case 1:
        return "8 (" + area + ") " + a + "-" + b + "-" + c;
    case 2:
        // The area drawn above is left out here; digits 16 make the code 916.
        return "+7 9" + digits(rng, 2) + " " + a + "-" + b + "-" + c;
    case 3:
        return "8-" + area + "-" + a + "-" + b + "-" + c;
    case 4:
        return "+7 (" + area + ") " + a + " " + b + " " + c;
    default: // shown over two lines, with an extension
        return "+7 (" + area + ") " + a + "-" + b + "-" + c + ",\n доб. " + digits(rng, 2);
    }
}

// 0 to 3, most often 1.
int contactCount(Rng& rng)
{
    // Of the 100 values 15 give none, 45 give one, 25 give two and 15 give three.
    const int r = rng.below(100);
    return r < 15 ? 0 : r < 60 ? 1 : r < 85 ? 2 : 3;
}

std::vector<std::string> emails(Rng& rng, std::string_view slug, int count)
{
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) {
        std::string mail = rng.percent(30) ? std::string(slug) + "@" + std::string(rng.pick(kMailHosts))
                                           : std::string(kMailUsers[(i + rng.below(2)) % kMailUsers.size()])
                + "@" + std::string(slug) + ".ru";
        // Positions 0 and 1 can both draw the user "sales"; the second then becomes the slug
        // followed by 2, at kMailHosts[1]. The position in the number keeps replacements apart
        // from each other, so one check is enough.
        if (std::find(out.begin(), out.end(), mail) != out.end())
            mail = std::string(slug) + std::to_string(i + 1) + "@"
                + std::string(kMailHosts[i % kMailHosts.size()]);
        out.push_back(std::move(mail));
    }
    return out;
}

std::vector<std::string> phones(Rng& rng, int count)
{
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i)
        out.push_back(phone(rng));
    return out;
}

// The ways in which the page's markup writes a company name: quotes as characters or as
// references, line breaks of both kinds, outer blanks, and characters that Windows-1251 lacks.
enum class NameStyle {
    Guillemets,
    QuotRef,
    PlainQuotes,
    TwoLines,
    TwoLinesCrLf,
    Entrepreneur,
    Ampersand,
    LaquoRef,
    Blanks,
    OutsideCodePage
};

std::string companyName(NameStyle style, std::string_view stem, Rng& rng)
{
    // The form is drawn for every style, even for those that leave it out, such as Ampersand.
    const std::string s(stem), form(rng.pick(kForms));
    switch (style) {
    case NameStyle::Guillemets:
        return form + " «" + s + "»";
    case NameStyle::QuotRef:
        return form + " &quot;" + s + "&quot;";
    case NameStyle::PlainQuotes:
        return form + " \"" + s + "\"";
    case NameStyle::TwoLines:
        return form + "\n«" + s + "»";
    case NameStyle::TwoLinesCrLf:
        return "Торговый дом\r\n&quot;" + s + "&quot;";
    case NameStyle::Entrepreneur:
        return "ИП " + std::string(rng.pick(kSurnames));
    case NameStyle::Ampersand:
        return s + " &amp; партнёры";
    case NameStyle::LaquoRef:
        return "&laquo;" + s + "&raquo;, " + form;
    case NameStyle::Blanks:
        return "  " + form + " «" + s + "» ";
    case NameStyle::OutsideCodePage: // Ω and ★ are missing from Windows-1251
        return "Студия «Ω-" + s + "» ★";
    }
    return s;
}

NameStyle randomStyle(Rng& rng)
{
    // Each bound is the running total of the shares 30, 12, 8, 10, 5, 15, 8, 6, 4 and 2, so 41 is
    // still QuotRef and 42 is PlainQuotes.
    const int r = rng.below(100);
    if (r < 30)
        return NameStyle::Guillemets;
    if (r < 42)
        return NameStyle::QuotRef;
    if (r < 50)
        return NameStyle::PlainQuotes;
    if (r < 60)
        return NameStyle::TwoLines;
    if (r < 65)
        return NameStyle::TwoLinesCrLf;
    if (r < 80)
        return NameStyle::Entrepreneur;
    if (r < 88)
        return NameStyle::Ampersand;
    if (r < 94)
        return NameStyle::LaquoRef;
    if (r < 98)
        return NameStyle::Blanks;
    return NameStyle::OutsideCodePage;
}

Contacts makeCompany(std::uint64_t seed, int k)
{
    Rng rng(seed, 1, std::uint64_t(k));
    // For k = 6 and a draw of 5 the index is 47 % 40 = 7. The fixed companies too get a stem that
    // depends on the seed.
    const Stem& stem = kStems[(std::size_t(k) * 7 + rng.below(int(kStems.size()))) % kStems.size()];
    // The first companies are fixed so that even a small catalogue shows the hard cases.
    NameStyle style = randomStyle(rng);
    // Drawn for the fixed companies as well, though the switch then replaces their style and
    // counts.
    int mailCount = contactCount(rng), phoneCount = contactCount(rng);
    switch (k) {
    case 0:
        style = NameStyle::Guillemets, mailCount = 3, phoneCount = 3;
        break;
    case 1:
        style = NameStyle::TwoLines, mailCount = 1, phoneCount = 2;
        break;
    case 2:
        style = NameStyle::QuotRef, mailCount = 2, phoneCount = 1;
        break;
    case 3:
        style = NameStyle::Ampersand, mailCount = 0, phoneCount = 1;
        break;
    default:
        break;
    }
    Contacts c;
    c.hasName = true;
    c.name = companyName(style, stem.name, rng);
    c.emails = emails(rng, stem.slug, mailCount);
    c.phones = phones(rng, phoneCount);
    return c;
}

// hasName stays false, and there is at least one phone. The draws come from the ad's own
// generator, not from a shared company.
Contacts makePrivatePerson(Rng& rng)
{
    Contacts c;
    const int mailCount = rng.below(2), phoneCount = 1 + rng.below(2);
    c.emails = emails(rng, "chastnik" + digits(rng, 3), mailCount);
    c.phones = phones(rng, phoneCount);
    return c;
}

// NameOnly takes a company's name but none of its e-mails or phones; Nothing leaves the contacts
// empty.
enum class AdKind { Company, NameOnly, PrivatePerson, Nothing };

// Kind and company of ad i; the first eight are fixed (see makeCompany).
std::pair<AdKind, int> kindOf(int i, Rng& rng, int companies)
{
    // Ads 0 and 5 share company 0, so its contacts repeat even in a small catalogue; company 2
    // comes first by name only and later in full. The number means nothing for the kinds without a
    // company.
    static constexpr std::array<std::pair<AdKind, int>, 8> kFixed = { {
        { AdKind::Company, 0 },
        { AdKind::Company, 1 },
        { AdKind::PrivatePerson, 0 },
        { AdKind::Nothing, 0 },
        { AdKind::NameOnly, 2 },
        { AdKind::Company, 0 },
        { AdKind::Company, 3 },
        { AdKind::Company, 2 },
    } };
    if (i < int(kFixed.size()))
        return kFixed[std::size_t(i)];
    // Both are drawn whatever the kind. Of the 100 values 5 give Nothing, 10 PrivatePerson, 5
    // NameOnly and 80 a full company.
    const int r = rng.below(100), company = rng.below(companies);
    if (r < 5)
        return { AdKind::Nothing, 0 };
    if (r < 15)
        return { AdKind::PrivatePerson, 0 };
    if (r < 20)
        return { AdKind::NameOnly, company };
    return { AdKind::Company, company };
}

std::string price(Rng& rng)
{
    if (rng.percent(15))
        return "Договорная";
    const int thousands = 1 + rng.below(900);
    return std::to_string(thousands) + " " + digits(rng, 1) + "00 руб.";
}

// head, then unit repeated, then tail, cut or grown to exactly size bytes.
std::string filled(std::string head, std::string_view unit, std::string_view tail, std::size_t size)
{
    std::string out = std::move(head);
    out.reserve(size);
    const std::size_t body = size > tail.size() ? size - tail.size() : 0;
    // The units begin here, behind the head. Each copy starts from this point, so the pattern runs
    // on unbroken. The unit must not be empty, or the loop below would append nothing and never
    // end.
    const std::size_t start = out.size();
    if (out.size() < body)
        out += unit;
    // The units so far, appended again: a cell of megabytes in a few copies, not one per unit.
    while (out.size() < body)
        out.append(out, start, std::min(out.size() - start, body - out.size()));
    // Cuts a head or first unit that ran past the body. With a head and a unit of 10 bytes, no
    // tail and a size of 100 the length goes 10, 20, 30, 50, 90, 100, and nothing is left to cut.
    out.resize(body);
    out += tail;
    return out;
}

} // namespace

Contacts bigCells(const Ad& ad, int cellKb)
{
    // cellKb must be above 0, which DemoSite checks before it calls; a negative one would wrap
    // round to a huge size.
    const std::size_t size = std::size_t(cellKb) * 1024;
    const std::string id = std::to_string(ad.id);
    Contacts c;
    c.hasName = true;
    c.name = filled("Firm " + id + " ", "Big Cell Trading ", "", size);
    for (const char* box : { "info", "sales" })
        c.emails.push_back(filled(box + id + ".", "mailbox.", "@bigcells.ru", size));
    for (const char* area : { "+7 (495) ", "+7 (812) " })
        c.phones.push_back(filled(area + id + " ", "123-45-67 ", "", size));
    return c;
}

Catalog::Catalog(int ads, int adsPerPage, std::uint64_t seed)
    : seed_(seed)
    , adsPerPage_(std::max(1, adsPerPage))
{
    ads = std::max(0, ads);
    // About four ads to a company, so that contacts repeat; at least 4 companies, as kindOf names
    // 0 to 3 outright and draws from this range.
    const int companyCount = std::max(4, ads / 4);
    std::unordered_map<int, Contacts> companies;
    // Makes each company once and keeps it for the ads that share it. makeCompany would give the
    // same again, so this only saves work.
    auto company = [&](int k) -> const Contacts& {
        auto it = companies.find(k);
        if (it == companies.end())
            it = companies.emplace(k, makeCompany(seed, k)).first;
        return it->second;
    };

    ads_.reserve(std::size_t(ads));
    for (int i = 0; i < ads; ++i) {
        Rng rng(seed, 2, std::uint64_t(i));
        Ad ad;
        ad.index = i;
        // Each ad has a block of 37 numbers to itself, so ids rise with the index and never clash:
        // ad 2 gets one from 1000074 to 1000110. findById counts on this.
        ad.id = 1'000'000L + long(i) * 37 + rng.below(37);
        const std::string verb(rng.pick(kVerbs));
        ad.title = verb + ": " + std::string(rng.pick(kItems));
        ad.price = price(rng);
        ad.city = std::string(rng.pick(kCities));
        const auto [kind, k] = kindOf(i, rng, companyCount);
        switch (kind) {
        case AdKind::Company:
            ad.contacts = company(k);
            break;
        case AdKind::NameOnly:
            ad.contacts.hasName = true;
            ad.contacts.name = company(k).name;
            break;
        case AdKind::PrivatePerson:
            ad.contacts = makePrivatePerson(rng);
            break;
        case AdKind::Nothing:
            break;
        }
        ads_.push_back(std::move(ad));
    }

    int next = 0;
    for (int page = 1; next < ads; ++page) {
        int slots = adsPerPage_;
        // links_ is not empty here, as page 1 holds at least one ad. Five ads at 3 per page give 0
        // 1 2 and 2 3 4. At 1 per page an even page holds only the repeat, and the odd pages carry
        // the list on.
        if (page % 2 == 0) {
            links_.push_back(links_.back());
            --slots;
        }
        for (; slots > 0 && next < ads; --slots)
            links_.push_back(next++);
    }
}

int Catalog::pageCount() const
{
    // Rounds up: 61 links at 21 a page make (61 + 20) / 21 = 3 pages. Without links there is still
    // page 1, which is empty.
    return std::max<int>(1, int((links_.size() + std::size_t(adsPerPage_) - 1) / std::size_t(adsPerPage_)));
}

// The span points into links_, so it must not outlive the catalogue. The last page may be short:
// of 61 links at 21 a page, page 3 starts at 42 and has 19.
std::span<const int> Catalog::page(int n) const
{
    if (n < 1 || n > pageCount())
        return {};
    const std::size_t first = std::size_t(n - 1) * std::size_t(adsPerPage_);
    const std::size_t count
        = std::min(links_.size() - std::min(first, links_.size()), std::size_t(adsPerPage_));
    return std::span(links_).subspan(std::min(first, links_.size()), count);
}

const Ad* Catalog::findById(long id) const
{
    // Ids grow with the index by 37 at a time, at most 36 above the base.
    const long offset = id - 1'000'000L;
    // Without this test an offset of -37 or less would divide to a negative index, pass the size
    // test below and read outside the array.
    if (offset < 0)
        return nullptr;
    const long index = offset / 37;
    if (index >= long(ads_.size()) || ads_[std::size_t(index)].id != id)
        return nullptr;
    return &ads_[std::size_t(index)];
}

} // namespace quorvant::demo

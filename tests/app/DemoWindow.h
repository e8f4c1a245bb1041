#pragma once

// The window driven against the bundled demo site: the rows it should show, the requests
// the site saw, and a shown window with short fetch limits.

#include "FormFixture.h"

#include "DemoSite.h"
#include "app/MainWindow.h"
#include "common/Cp1251.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

using Rows = std::vector<quorvant::Row>;

// The data rows of a table (row 0 is the header).
inline Rows tableRows(const quorvant::ResultsModel& table)
{
    const auto rows = table.rows();
    return rows.empty() ? Rows() : Rows(rows.begin() + 1, rows.end());
}

// The rows a run over the site should give, in Windows-1251.
inline Rows expectedRows(const quorvant::demo::DemoSite& site, std::string_view scenario = {})
{
    Rows rows;
    for (const auto& utf8 : quorvant::demo::DemoSite::rowsFor(site.expectedAds(scenario))) {
        std::array<std::string, 5> row;
        for (std::size_t c = 0; c < 5; ++c)
            row[c] = quorvant::cp1251::fromUtf8(utf8[c]);
        rows.push_back(row);
    }
    return rows;
}

template <typename Site> int requestsFor(const Site& site, std::string_view part)
{
    const auto requests = site.requests();
    return static_cast<int>(std::count_if(requests.begin(), requests.end(),
        [&](const quorvant::demo::LoggedRequest& r) { return r.target.find(part) != std::string::npos; }));
}

inline int adRequests(const quorvant::demo::DemoSite& site)
{
    return requestsFor(site, "/ad/");
}

inline int listingRequests(const quorvant::demo::DemoSite& site)
{
    return requestsFor(site, "page_len100/");
}

// A window whose boxes are recorded, made before its controls are looked up.
struct RecordedWindow {
    RecordedBoxes boxes;
    quorvant::MainWindow form;
};

// A shown window with short fetch limits, so that a stalled page costs seconds.
struct DemoWindow : RecordedWindow, WindowControls {
    quorvant::HarvestRun& run;
    bool exposed = false;

    DemoWindow()
        : WindowControls(form)
        , run(form.run())
    {
        quorvant::FetchLimits limits;
        limits.connectSeconds = 3;
        limits.stallSeconds = 2;
        limits.totalSeconds = 4;
        run.client().setLimits(limits);
        form.show();
        exposed = QTest::qWaitForWindowExposed(&form);
        QCoreApplication::processEvents(); // the height is fitted to the frame once shown
    }
    // Enters the address, clicks Extract and waits for the run to end.
    void extract(const std::string& address)
    {
        addressEdit->setText(QString::fromStdString(address));
        extractButton->click();
        runEnded();
    }
    void save(const QString& fileName, int type)
    {
        form.saveDialog().setNextAnswer(quorvant::SaveDialog::Answer { fileName, type });
        saveButton->click();
    }
    bool inResultsState() const
    {
        return !run.running() && form.state() == quorvant::MainWindow::State::Results
            && !statusLabel->isVisible() && !addressEdit->isVisible() && !extractButton->isVisible()
            && !stopButton->isVisible() && !progressBar->isVisible() && resultsTable->isVisible()
            && dedupeButton->isVisible() && dedupeButton->isEnabled() && saveButton->isVisible()
            && newRunButton->isVisible() == run.counts().outOfMemory // only after memory ran out
            && form.frameGeometry().height() == quorvant::MainWindow::kTallHeight;
    }
    // The Input state, with the address still in the field.
    bool inInputState(const std::string& address) const
    {
        return !run.running() && form.state() == quorvant::MainWindow::State::Input
            && addressEdit->isVisible() && extractButton->isVisible() && !stopButton->isVisible()
            && !progressBar->isVisible() && !resultsTable->isVisible() && !newRunButton->isVisible()
            && statusLabel->text().startsWith(QStringLiteral("Вставьте адрес"))
            && addressEdit->text() == QString::fromStdString(address)
            && form.frameGeometry().height() == quorvant::MainWindow::kCompactHeight;
    }
};

// Runs `act` before the run's requests after the first (as it tells of each listing page and
// each ad), when nothing is in flight, once `when` holds, at most `times` times.
class AtEventPoints {
public:
    AtEventPoints(
        quorvant::MainWindow& form, std::function<bool()> when, std::function<void()> act, int times = 1)
    {
        const auto step = [this, when, act, times] {
            if (fired_ < times && when()) {
                ++fired_;
                act();
            }
        };
        listing_ = QObject::connect(&form.run(), &quorvant::HarvestRun::listingPage, step);
        ads_ = QObject::connect(&form.run(), &quorvant::HarvestRun::adProgress, step);
    }
    ~AtEventPoints()
    {
        QObject::disconnect(listing_);
        QObject::disconnect(ads_);
    }
    AtEventPoints(const AtEventPoints&) = delete;
    AtEventPoints& operator=(const AtEventPoints&) = delete;
    int fired() const { return fired_; }

private:
    QMetaObject::Connection listing_;
    QMetaObject::Connection ads_;
    int fired_ = 0;
};

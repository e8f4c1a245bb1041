#pragma once

// The window driven against the bundled demo site: the sites whose rows are stated, the rows
// checked in for them, an uninterrupted run to compare an interrupted one with, the requests
// the site saw, and a shown window with short fetch limits.

#include "DemoRequests.h"
#include "FormFixture.h"

#include "DemoSite.h"
#include "app/Layout.h"
#include "app/MainWindow.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <algorithm>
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

// Sites whose whole runs test_harvest_e2e pins with stated rows, used wherever a test compares
// a run with an uninterrupted one (see referenceRun).
// Twelve ads on three listing pages, the site's fixed hard cases among them: rows in a table there.
inline constexpr quorvant::demo::DemoSiteOptions kSmallSite { .ads = 12, .adsPerPage = 5 };
// Thirty ads on four listing pages of ten (pages 2 and 4 repeat an ad).
inline constexpr quorvant::demo::DemoSiteOptions kFourPages { .ads = 30, .adsPerPage = 10 };
inline constexpr const char* kFourPagesRows = "ads-30-per-page-10.tsv";
// 250 ads on three listing pages, with more kinds of names: characters outside Windows-1251,
// leading blanks, &laquo; references.
inline constexpr quorvant::demo::DemoSiteOptions kBigSite { .ads = 250, .seed = 7 };
inline constexpr const char* kBigSiteRows = "ads-250-seed-7.tsv";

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
            && newRunButton->isVisible()
            == (run.outcome() == quorvant::HarvestRun::Outcome::OutOfMemory) // only after memory ran out
            && form.frameGeometry().height() == quorvant::layout::kTallHeight;
    }
    // The Input state, with the address still in the field.
    bool inInputState(const std::string& address) const
    {
        return !run.running() && form.state() == quorvant::MainWindow::State::Input
            && addressEdit->isVisible() && extractButton->isVisible() && !stopButton->isVisible()
            && !progressBar->isVisible() && !resultsTable->isVisible() && !newRunButton->isVisible()
            && statusLabel->text().startsWith(QStringLiteral("Вставьте адрес"))
            && addressEdit->text() == QString::fromStdString(address)
            && form.frameGeometry().height() == quorvant::layout::kCompactHeight;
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

// An uninterrupted run over the site's catalogue in a window of its own: its rows and, before
// each ad, how many rows the table held. Tests that cut a run short (Stop, close, a held page, a
// failure, a ceiling) compare with the rows its first ads give, and scenario tests with its rows
// less those of the ads the scenario spoils; test_harvest_e2e pins its rows for the sites above.
// Made before the test's window (the recorded boxes are the process's) and before any hold; the
// site's request log is empty afterwards.
struct ReferenceRun {
    Rows rows;
    std::vector<int> rowsBefore; // [k]: the rows of ads 0 to k-1; one entry more than there are ads
    QString failure; // empty when the run read every ad and ended in the Results state

    int ads() const { return static_cast<int>(rowsBefore.size()) - 1; }
    // The rows the first k ads give.
    Rows firstAds(int k) const { return Rows(rows.begin(), rows.begin() + rowsBefore.at(std::size_t(k))); }
    // The rows of every ad but those at these places of the list.
    Rows without(const QList<int>& skipped) const
    {
        Rows out;
        for (int k = 0; k < ads(); ++k)
            if (!skipped.contains(k))
                out.insert(out.end(), rows.begin() + rowsBefore[std::size_t(k)],
                    rows.begin() + rowsBefore[std::size_t(k) + 1]);
        return out;
    }
};

inline ReferenceRun referenceRun(quorvant::demo::DemoSite& site)
{
    ReferenceRun out;
    {
        DemoWindow w;
        QObject::connect(&w.run, &quorvant::HarvestRun::adProgress, &w.form, [&](int ad, int) {
            if (ad == static_cast<int>(out.rowsBefore.size())) // the header and the trailing empty row aside
                out.rowsBefore.push_back(static_cast<int>(w.form.results().rows().size()) - 2);
        });
        w.extract(site.listingUrl());
        out.rows = tableRows(w.form.results());
        out.rowsBefore.push_back(static_cast<int>(out.rows.size()));
        if (!w.boxes.shown.empty())
            out.failure = "the reference run showed: " + w.boxes.texts().join('|');
        else if (!w.inResultsState() || w.run.outcome() != quorvant::HarvestRun::Outcome::Finished
            || out.ads() != w.run.counts().listed)
            out.failure = QStringLiteral("the reference run saw %1 of %2 ads")
                              .arg(out.ads())
                              .arg(w.run.counts().listed);
    }
    site.clearRequests();
    return out;
}

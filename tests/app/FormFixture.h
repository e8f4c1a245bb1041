#pragma once

#include "FaultServer.h"
#include "app/Dialogs.h"
#include "app/MainWindow.h"
#include "app/ResultsView.h"
#include "common/SiteSettings.h"
#include "run/HarvestRun.h"

#include "WaitUntil.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include <functional>
#include <vector>

// Acts on the save dialog once it is open, as the user would; the actions end it.
inline void onceOpen(std::function<void(QFileDialog&)> act)
{
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, act] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        poll->deleteLater();
        poll->stop();
        act(*dialog);
        if (dialog->isVisible())
            dialog->reject(); // a failed step must not leave the test waiting
    });
    poll->start(10);
}

// Records the window's modal boxes instead of showing them; the question before closing is
// answered with `answer` and counted.
struct RecordedBoxes {
    std::vector<quorvant::dialogs::Shown> shown;
    quorvant::dialogs::CloseAnswer answer = quorvant::dialogs::CloseAnswer::Cancel;
    int questions = 0;
    QString question; // the last one asked
    RecordedBoxes()
    {
        quorvant::dialogs::setSink([this](const quorvant::dialogs::Shown& s) { shown.push_back(s); });
        quorvant::dialogs::setAsker([this](const quorvant::dialogs::Shown& asked) {
            ++questions;
            question = asked.text;
            return answer;
        });
    }
    ~RecordedBoxes()
    {
        quorvant::dialogs::setSink({});
        quorvant::dialogs::setAsker({});
    }
    RecordedBoxes(const RecordedBoxes&) = delete;
    RecordedBoxes& operator=(const RecordedBoxes&) = delete;

    QStringList texts() const
    {
        QStringList out;
        for (const auto& s : shown)
            out << s.text;
        return out;
    }
};

// The window's controls, found as a user's tools find them: by the names the layout gives them.
struct WindowControls {
    explicit WindowControls(quorvant::MainWindow& form)
        : window(form)
        , statusLabel(find<QLabel>("statusLabel"))
        , addressEdit(find<QLineEdit>("addressEdit"))
        , extractButton(find<QPushButton>("extractButton"))
        , stopButton(find<QPushButton>("stopButton"))
        , progressBar(find<QProgressBar>("progressBar"))
        , dedupeButton(find<QPushButton>("dedupeButton"))
        , saveButton(find<QPushButton>("saveButton"))
        , newRunButton(find<QPushButton>("newRunButton"))
        , resultsTable(find<quorvant::ResultsView>("resultsTable"))
        , uniqueTable(find<quorvant::ResultsView>("uniqueTable"))
        , reportLabel(find<QLabel>("reportLabel"))
    {
    }
    template <typename W> W* find(const char* name) const
    {
        W* found = window.findChild<W*>(QLatin1String(name));
        if (!found)
            qFatal("the window has no %s", name);
        return found;
    }
    // Waits for the run to end (Stop and close end it at once; a slow site takes its time).
    bool runEnded(int timeoutMs = 240000) const
    {
        return waitUntil([this] { return !window.run().running(); }, timeoutMs);
    }

    quorvant::MainWindow& window;
    QLabel* statusLabel;
    QLineEdit* addressEdit;
    QPushButton* extractButton;
    QPushButton* stopButton;
    QProgressBar* progressBar;
    QPushButton* dedupeButton;
    QPushButton* saveButton;
    QPushButton* newRunButton;
    quorvant::ResultsView* resultsTable;
    quorvant::ResultsView* uniqueTable;
    QLabel* reportLabel;
};

// A run over a site of `rows` ads named row0, row1...: the window in the Results state as a
// run leaves it. Empty when it got there, else what went wrong.
inline QString runToResults(quorvant::MainWindow& form, int rows)
{
    quorvant::demo::FaultServer server;
    server.start();
    const std::string site = "/x" + std::string(quorvant::kSiteSuffix);
    std::string listing = "<html>";
    for (int r = 0; r < rows; ++r) {
        const std::string ad = "/ad/" + std::to_string(r) + ".html";
        listing += "<div class=\"h3\"><a href=\"" + ad + "\">Ad</a></div>";
        server.serve(
            site + ad, "<div class=\"padB10 nameConpany\"><b>row" + std::to_string(r) + "</b></div>");
    }
    server.serve(site + "/cat/page_len100/", listing + "</html>");
    const WindowControls ui(form);
    ui.addressEdit->setText(QString::fromStdString(server.url(site + "/cat/")));
    ui.extractButton->click();
    if (!ui.runEnded())
        return QStringLiteral("the run did not end");
    if (form.state() != quorvant::MainWindow::State::Results)
        return QStringLiteral("not in the Results state");
    const auto held = form.results().rows().size();
    if (held != std::size_t(rows + 1))
        return QStringLiteral("%1 rows with the header, not %2").arg(held).arg(rows + 1);
    return {};
}

#pragma once

#include "app/Dialogs.h"

#include <QStringList>

#include <vector>

// Records the window's modal boxes instead of showing them; the question before closing is
// answered with `answer` and counted.
struct RecordedBoxes {
    std::vector<quorvant::dialogs::Shown> shown;
    quorvant::dialogs::CloseAnswer answer = quorvant::dialogs::CloseAnswer::Cancel;
    int questions = 0;
    RecordedBoxes()
    {
        quorvant::dialogs::setSink([this](const quorvant::dialogs::Shown& s) { shown.push_back(s); });
        quorvant::dialogs::setAsker([this](const quorvant::dialogs::Shown&) {
            ++questions;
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

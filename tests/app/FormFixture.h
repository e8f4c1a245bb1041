#pragma once

#include "app/Dialogs.h"

#include <QStringList>

#include <vector>

// Records the window's modal boxes instead of showing them.
struct RecordedBoxes {
    std::vector<quorvant::dialogs::Shown> shown;
    RecordedBoxes()
    {
        quorvant::dialogs::setSink([this](const quorvant::dialogs::Shown& s) { shown.push_back(s); });
    }
    ~RecordedBoxes() { quorvant::dialogs::setSink({}); }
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

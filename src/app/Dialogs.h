#pragma once

#include <QString>

#include <exception>
#include <functional>

class QWidget;

// The program's modal boxes, all captioned with the application title. Tests replace the
// boxes with a sink that records them, so that nothing modal blocks an offscreen run.
namespace quorvant::dialogs {

inline constexpr const char* kApplicationTitle = "Quorvant";
inline constexpr const char* kOutOfMemory = "Не хватает памяти"; // the error text when memory runs out

struct Shown {
    enum class Kind { Message, Information, Error, Question };
    Kind kind;
    QString caption;
    QString text;
    QString detail = {}; // the box's informative text, under the text
};
using Sink = std::function<void(const Shown&)>;
// Replaces the boxes by the sink (an empty sink brings the boxes back).
void setSink(Sink sink);

// The question asked before unsaved rows are given up.
enum class CloseAnswer { Save, Discard, Cancel };
using Asker = std::function<CloseAnswer(const Shown&)>;
// Replaces the question's box by the asker (an empty asker brings the box back).
void setAsker(Asker asker);
CloseAnswer askSaveBeforeClose(QWidget* parent);

// A box with an OK button: a plain message (with `detail` under it when there is one), or one
// with the information icon.
void show(QWidget* parent, Shown::Kind kind, const QString& text, const QString& detail = {});

// The top-level error report: the error's own text with a full stop added by the usual
// rule, an error icon and an OK button; afterwards the program goes on.
void reportError(QWidget* parent, const std::exception& error);
void reportError(QWidget* parent, const QString& text);

} // namespace quorvant::dialogs

#pragma once

#include <QString>

#include <functional>

class QWidget;

// The program's modal boxes, all captioned with the application title. Tests replace the
// boxes with a sink that records them, so that nothing modal blocks an offscreen run.
namespace quorvant::dialogs {

inline constexpr const char* kApplicationTitle = "Quorvant";

struct Shown {
    enum class Kind { Message, Information, Error, Question };
    Kind kind;
    QString caption;
    QString text;
    QString detail = {}; // the box's informative text, under the text
};
using Sink = std::function<void(const Shown&)>;
void setSink(Sink sink); // in place of the boxes; an empty sink brings them back

// The question asked before unsaved rows are given up, `before` what ("закрытием", say).
enum class CloseAnswer { Save, Discard, Cancel };
using Asker = std::function<CloseAnswer(const Shown&)>;
void setAsker(Asker asker); // in place of the question's box, as setSink
CloseAnswer askSaveBefore(QWidget* parent, const QString& before);

// A box with an OK button, and `detail` under the text when there is one.
void show(QWidget* parent, Shown::Kind kind, const QString& text, const QString& detail = {});

// The text with a full stop after a last character above '.' (any non-ASCII one too): "Disk full"
// becomes "Disk full.", "Done." and "..." stay.
QString sentence(const QString& text);
// The top-level error report: the text as a sentence, an error icon, OK.
void reportError(QWidget* parent, const QString& text);

} // namespace quorvant::dialogs

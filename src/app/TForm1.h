#pragma once

#include "app/TSaveDialog.h"
#include "harvest/PageBuffer.h"
#include "harvest/TIdHTTP.h"
#include "table/GridStore.h"
#include "table/TStringGrid.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace quorvant {

// The stop flag: false when the window is created, set by Stop, read at the top of each ad.
extern bool StopRequested;
// The unique table, made by Remove duplicates and owned by the window; empty until then.
extern QPointer<TStringGrid> UniqueTable;

// The one window: the address row, the results table, and the commands.
class TForm1 final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kClientWidth = 423;
    static constexpr int kCompactHeight = 85; // outer height, frame included
    static constexpr int kTallHeight = 488;

    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // The components, in the order of the layout.
    TIdHTTP IdHTTP1;
    PageBuffer Memo1;
    QPushButton* Button1 = nullptr;
    GridStore StringGrid1 { 1, 5, 0, 0 }; // the ad link list, never shown
    QLineEdit* Edit1 = nullptr;
    QLabel* Label1 = nullptr;
    TStringGrid* StringGrid2 = nullptr;
    QPushButton* Button2 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QPushButton* Button3 = nullptr;
    QPushButton* Button4 = nullptr;
    TSaveDialog SaveDialog1;

    // The handlers. They throw; the window's connections route what escapes to the
    // top-level error report (see runCommand).
    void FormCreate();
    void Button1Click();
    void Edit1KeyPress(QChar& key);
    void Button2Click();
    void Button3Click();
    void Button4Click();

    // The run: false when its first listing page could not be fetched (it has shown its
    // message and changed nothing), true when the run began.
    bool Harvest();

    bool runInProgress() const { return runInProgress_; }
    // The outer height the window keeps (frame included).
    int outerHeight() const { return outerHeight_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildLayout();
    template <typename Command> void runCommand(Command command);
    void setOuterHeight(int height);
    void centreOnScreen();
    static void handlePendingEvents();

    int outerHeight_ = kCompactHeight;
    bool runInProgress_ = false;
    bool closePending_ = false;
};

} // namespace quorvant

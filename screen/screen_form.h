// The screen form: the one top-level window of the character screen, Video Cols x Col
// Pixels wide and Video Rows x Row Pixels high, on which the programs' text windows lie. It
// previews every key typed on it or on its controls (screen_keys.h) and cannot be closed: a
// close asks the program to quit through its ESC trap instead. A mouse press anywhere on it
// (on a window's cells, an entry control, a button) leaves the cell it fell on, column and
// row from 1, as the current program's mouse position (MOUSE_COL, MOUSE_ROW).
//
// Invariants: there is at most one screen form; it lives until the runtime ends (the
// character screen owns it, and every program's windows are freed before it goes). Keys act
// on the current program, looked up when the key arrives, never on one remembered.
#pragma once

#include <QPoint>
#include <functional>
#include <QPointer>
#include <QSize>

#include "controls/base/form.h"
#include "screen/screen_keys.h"
#include "screen/screen_metrics.h"

namespace qel {
class InstanceTable;
}

namespace qel::screen {

inline constexpr const char* kScreenCaption = "QEL Professional for Windows";

// Where the form goes on a work area of `work` pixels, with window captions `captionHeight`
// high: centred, and at -4 across (0 down) when it is wider (taller) than the work area.
QPoint ScreenFormPosition(QSize work, int captionHeight, QSize client);

class TForm2 final : public ui::Form, public ScreenKeyActions {
public:
    // `instances` gives the runtime's instance table (nullptr: none).
    TForm2(const ScreenMetrics& metrics, std::function<InstanceTable*()> instances = {});

    const ScreenMetrics& Metrics() const { return metrics_; }
    // The control of the running entry, which gets the focus back after Alt+digit and when
    // the form is activated.
    void SetEntryControl(QWidget* control) { entryControl_ = control; }
    QWidget* EntryControl() const { return entryControl_; }

    // ---- ScreenKeyActions ----
    void ShowAbout() override;
    void ShowFieldHelp(TPrgData& program) override;
    void ActivateMainInstance() override;
    void ActivateNextInstance() override;
    void FocusEntryControl() override;

protected:
    void KeyDown(uint16_t& key, ShiftState shift) override;
    void KeyPress(QChar& key) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ScreenMetrics metrics_;
    std::function<InstanceTable*()> instances_;
    QPointer<QWidget> entryControl_;
};

}  // namespace qel::screen

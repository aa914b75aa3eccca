// The preview window of a run with a screen: a report's pages one at a time at the zoom the
// settings keep (whole page, page width, 100 percent or a percentage), the moves between
// pages (the buttons, the page box, PgUp and PgDn), Print and Close.
//
// Invariants:
//  - A page is drawn by DrawReportPage at the zoom's resolution, as a printer would draw it.
//  - The zoom it reports is the one shown when it closed.
#pragma once

#include <QDialog>
#include <memory>

#include "print/report_devices/report_preview.h"

class QComboBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QScrollArea;
class QSpinBox;

namespace qel {

class ReportPreviewWindow final : public QDialog {
public:
    ReportPreviewWindow(const PreviewRequest& request, QWidget* parent = nullptr);

    PreviewZoomSetting Zoom() const { return zoom_; }
    void SetZoom(PreviewZoomSetting zoom);
    int32_t CurrentPage() const { return current_; }
    void ShowPage(int32_t number);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // PgUp or PgDn, unmodified, shows the prior or next page; whether the key was one.
    bool TurnPage(const QKeyEvent& event);
    void render();

    const PreviewRequest& request_;
    PreviewZoomSetting zoom_;
    int32_t current_ = 1;
    QComboBox* zoomBox_;
    QSpinBox* percent_;
    QLineEdit* pageBox_;
    QLabel* picture_;
    QScrollArea* scroll_;
};

// The previewer that shows a ReportPreviewWindow, modal, placed as the settings say.
class WindowPreviewer final : public ReportPreviewer {
public:
    PreviewZoomSetting Show(const PreviewRequest& request) override;
};

// Makes a WindowPreviewer the installed previewer, for the life of the process.
void InstallPreviewWindow();

}  // namespace qel

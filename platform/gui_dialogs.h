// The product's dialog service: Qt message boxes, the desktop bell and Qt's file dialogs in
// place of the Windows ones. It only translates a request into a Qt dialog and the answer
// back; the button rules and the headless fallback live in platform/dialogs.h.
#pragma once

#include <memory>

#include "platform/dialogs.h"

class QDialog;

namespace qel {

class QtDialogs : public DialogService {
public:
    int messageBox(const BoxRequest& request) override;
    void beep(uint32_t kind) override;
    void tone(int frequency, int milliseconds) override;
    std::optional<std::string> openFileName(const FileRequest& request) override;
    std::optional<std::string> saveFileName(const FileRequest& request) override;
    std::optional<std::string> chooseFolder(const FolderRequest& request) override;
    std::optional<std::string> pickName(const NamePickRequest& request) override;
    PrintWhereAnswer printWhere(const PrintWhereRequest& request) override;
    std::optional<uint32_t> chooseColor() override;
    // Defined in gui_report_print.cpp.
    std::optional<ReportPrintChoice> reportPrint(const ReportPrintRequest& request) override;
    std::optional<DualListAnswer> dualList(const DualListRequest& request) override;
    // Defined in gui_spelling.cpp.
    std::optional<SpellAnswer> checkSpelling(const SpellRequest& request) override;
    std::optional<std::string> spellOptions(const SpellOptionsRequest& request) override;
    std::unique_ptr<ProgressWindow> openProgress(const ProgressRequest& request) override;
};

// The box of an enlarged message (BoxRequest::enlargePercent not 0) or of one with button
// captions of its own: our own dialog with the parts placed by hand, so that
// ScaleMessageDialog can move and size them. Each button keeps its answer in the property
// "answer" and closes the dialog with it as the result code.
std::unique_ptr<QDialog> MakeMessageDialog(const BoxRequest& request);

// Installs QtDialogs as the process service, unless a headless run was asked for
// (HeadlessDialogsRequested) or there is no QApplication to show widgets with; returns
// whether it did.
bool InstallQtDialogs();

}  // namespace qel

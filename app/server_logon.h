// The database-server logon at start-up and its form, "Log onto server".
//
// Start-up logs on only when the table library is of the client/server kind. A child
// instance connects with what its starter handed it and ends silently when that fails; a
// runtime with silent logon on and a server and user known connects at once; any other
// shows the form, whose Cancel, or a failed connect from it, ends the runtime.
//
// Invariants:
//  - The form changes the logon values in memory only; nothing is written back to the
//    settings file.
//  - A password is shown as "*" and never appears in a message: the failure names only the
//    server.
#pragma once

#include <QDialog>
#include <functional>
#include <string>
#include <string_view>

#include "core/shared/runtime_settings.h"
#include "data/server/server_connector.h"

class QLineEdit;
class QPushButton;

namespace qel {

inline constexpr std::string_view kNoServerNameText = "You must specify at least the server name.";
// "The server: " + server + " didn't connect."
std::string ServerNotConnectedText(std::string_view server);

// Shows the logon form modally; true when it closed with OK (connected).
using LogonFormRunner = std::function<bool(DataServerConnector&, RuntimeSettings&)>;

// Start-up's logon step: true when start-up goes on.
bool LogOnToDataServer(DataServerConnector& connector, RuntimeSettings& settings, bool child,
                       const LogonFormRunner& showForm);

// The form itself, with the original control names.
class TFLogonRT final : public QDialog {
public:
    TFLogonRT(DataServerConnector& connector, RuntimeSettings& settings, QWidget* parent = nullptr);

    // Shows it modally; true when it closed with OK.
    static bool Run(DataServerConnector& connector, RuntimeSettings& settings);

    QLineEdit* edServerName;
    QLineEdit* edUserName;
    QLineEdit* edPassword;
    QPushButton* btnLogon;
    QPushButton* btnCancel;

    void btnLogonClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormActivate();
    void FormShow();
    // Connects with the current values: OK when it did, else the warning and Cancel.
    void ConnectAndClose();

    DataServerConnector& connector_;
    RuntimeSettings& settings_;
};

}  // namespace qel

// The database-server logon and its form. See server_logon.h.
#include "app/server_logon.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>

#include "core/program/run_errors.h"
#include "platform/codepage.h"

namespace qel {

namespace {

// Decides at start-up whether the runtime may go on, connecting to the data server silently or
// through a form. LogOnToDataServer picks the way, and both ways end in Connect, which takes only
// a result of 0 as success. The form works on the caller's RuntimeSettings by reference, so typed
// values must be stored there before ConnectAndClose reads them.
bool Connect(DataServerConnector& connector, const RuntimeSettings& s)
{
    return connector.Connect(s.csServerName, kDataServerPort, s.csUserName, s.csPassword) == 0;
}

// The password is not asked for here: with server and user set, an empty one is still tried.
bool SilentLogon(const RuntimeSettings& s)
{
    return !s.csServerName.empty() && !s.csUserName.empty() && s.csSilent;
}

}  // namespace

std::string ServerNotConnectedText(std::string_view server)
{
    return "The server: " + std::string(server) + " didn't connect.";
}

bool LogOnToDataServer(DataServerConnector& connector, RuntimeSettings& settings, bool child,
                       const LogonFormRunner& showForm)
{
    // Any other access type needs no logon, so start-up goes on without a connection.
    if (connector.AccessType() != kClientServerAccess) return true;
    // Tested before the silent settings, so a child gets neither the warning nor the form.
    if (child) return Connect(connector, settings);
    if (SilentLogon(settings)) {
        if (Connect(connector, settings)) return true;
        RunWarning(ServerNotConnectedText(settings.csServerName));
        return false;
    }
    return showForm(connector, settings);
}

TFLogonRT::TFLogonRT(DataServerConnector& connector, RuntimeSettings& settings, QWidget* parent)
    : QDialog(parent), connector_(connector), settings_(settings)
{
    setObjectName("FLogonRT");
    setWindowTitle("Log onto server");
    edServerName = new QLineEdit(this);
    edServerName->setObjectName("edServerName");
    edUserName = new QLineEdit(this);
    edUserName->setObjectName("edUserName");
    edPassword = new QLineEdit(this);
    edPassword->setObjectName("edPassword");
    edPassword->setEchoMode(QLineEdit::Password);
    edPassword->setStyleSheet("lineedit-password-character: 42");  // "*"
    btnLogon = new QPushButton("Logon", this);
    btnLogon->setObjectName("btnLogon");
    btnLogon->setDefault(true);
    btnCancel = new QPushButton("Cancel", this);
    btnCancel->setObjectName("btnCancel");

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel("Server Name:", this), 0, 0);
    grid->addWidget(edServerName, 0, 1);
    grid->addWidget(new QLabel("User Name:", this), 1, 0);
    grid->addWidget(edUserName, 1, 1);
    grid->addWidget(new QLabel("Password", this), 2, 0);
    grid->addWidget(edPassword, 2, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnLogon);
    buttons->addWidget(btnCancel);
    grid->addLayout(buttons, 3, 0, 1, 2);

    connect(btnLogon, &QPushButton::clicked, this, [this] { btnLogonClick(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Comes last because it writes into the three edits created above.
    FormActivate();
}

bool TFLogonRT::Run(DataServerConnector& connector, RuntimeSettings& settings)
{
    TFLogonRT form(connector, settings);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        form.adjustSize();
        // The form is sized first, as its centre depends on it: on an area 1000 wide starting at
        // 0, a form 300 wide gets x = 499 - 149 = 350.
        form.move(screen->availableGeometry().center() - form.rect().center());
    }
    return form.exec() == QDialog::Accepted;
}

void TFLogonRT::FormActivate()
{
    edServerName->setText(QStringFrom1252(settings_.csServerName));
    edUserName->setText(QStringFrom1252(settings_.csUserName));
    edPassword->setText(QStringFrom1252(settings_.csPassword));
}

void TFLogonRT::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous shows come from the window system, such as a restore after minimising, and must
    // not start another logon.
    if (!event->spontaneous()) FormShow();
}

// LogOnToDataServer returns before showing the form when the settings are silent, so this connect
// serves a form opened another way, such as directly through Run.
void TFLogonRT::FormShow()
{
    // After the show has finished, so the form closes from its own event loop.
    if (SilentLogon(settings_)) QTimer::singleShot(0, this, [this] { ConnectAndClose(); });
}

void TFLogonRT::btnLogonClick()
{
    // Only the server name is required. Without it the form stays open and the settings are
    // unchanged.
    if (edServerName->text().isEmpty()) {
        RunWarning(kNoServerNameText);
        return;
    }
    // Stored before the connect, so the values stay in the caller's settings even when it fails.
    settings_.csServerName = To1252(edServerName->text());
    settings_.csUserName = To1252(edUserName->text());
    settings_.csPassword = To1252(edPassword->text());
    ConnectAndClose();
}

void TFLogonRT::ConnectAndClose()
{
    if (Connect(connector_, settings_)) {
        accept();
        return;
    }
    RunWarning(ServerNotConnectedText(settings_.csServerName));
    reject();
}

}  // namespace qel

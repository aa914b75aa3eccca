// The about box. See about_box.h; the texts come from core/runtime/startup_menus.h.
#include "app/about_box.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/runtime/startup_menus.h"
#include "platform/codepage.h"

namespace qel {

namespace {

// Builds a fixed-size dialog with two centred labels and an Ok button that accepts it. The label
// texts arrive as bytes in code page 1252; this helper converts them for Qt and reduces each CR LF
// pair to a single line feed.
QString FromBytes(const std::string& text)
{
    return QString::fromStdString(Utf8From1252(text)).replace("\r\n", "\n");
}

}  // namespace

AboutForm::AboutForm(const std::string& fileVersion, uint32_t fileFlags, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle("About");
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setFixedSize(387, 444);
    auto* layout = new QVBoxLayout(this);
    title_ = new QLabel(FromBytes(AboutTitleText(fileVersion)), this);
    title_->setAlignment(Qt::AlignCenter);
    QFont big = title_->font();
    // Relative to the label's own font, so a default of 9 points gives a title of 13.
    big.setPointSize(big.pointSize() + 4);
    big.setBold(true);
    title_->setFont(big);
    flags_ = new QLabel(FromBytes(AboutFlagsText(fileFlags)), this);
    flags_->setAlignment(Qt::AlignCenter);
    auto* ok = new QPushButton("Ok", this);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    // This stretch and the one below the labels share the spare height, which centres the texts
    // and keeps the button at the bottom.
    layout->addStretch();
    layout->addWidget(title_);
    layout->addWidget(flags_);
    layout->addStretch();
    layout->addWidget(ok, 0, Qt::AlignCenter);
}

}  // namespace qel

// The about box: the runtime's name, its version from the build and the build's flags.
#pragma once

#include <QDialog>
#include <cstdint>
#include <string>

class QLabel;

namespace qel {

class AboutForm : public QDialog {
public:
    AboutForm(const std::string& fileVersion, uint32_t fileFlags, QWidget* parent = nullptr);

    QLabel* TitleLabel() const { return title_; }
    QLabel* FlagsLabel() const { return flags_; }

private:
    QLabel* title_ = nullptr;
    QLabel* flags_ = nullptr;
};

}  // namespace qel

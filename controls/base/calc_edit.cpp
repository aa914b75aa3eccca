// The calculator edit. See calc_edit.h.
#include "controls/base/calc_edit.h"

#include <QFrame>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <cmath>

#include "controls/base/errors.h"

namespace qel::ui {
namespace {

// Runs a four-function calculator and the edit that drops it down. Button presses go through
// Calculator::press, whose text is shown again after each key; OK finishes the sum and writes the
// value to the edit. The popup is built on the first opening and reused, while the calculator
// restarts from the edit's number at each one.
const PropertyInfo kCalcEditProperties[] = {
    prop::Float<&CalcEdit::Value, &CalcEdit::SetValue>("Value"),
};

// The order is the layout: ButtonClick fills rows of four from it, so a key added or moved here
// shifts those after it.
constexpr const char16_t* kKeys[] = {u"7", u"8", u"9", u"/", u"4", u"5", u"6", u"*",
                                     u"1", u"2", u"3", u"-", u"0", u".", u"=", u"+"};

}  // namespace

// Folds the pending operation into display_, with held_ on the left. Division by zero only sets
// failed_ and leaves display_ alone. Clearing pending_ makes a second "=" do nothing.
void Calculator::apply()
{
    const double right = display_;
    if (pending_ == u'+') display_ = held_ + right;
    if (pending_ == u'-') display_ = held_ - right;
    if (pending_ == u'*') display_ = held_ * right;
    if (pending_ == u'/') {
        if (right == 0)
            failed_ = true;
        else
            display_ = held_ / right;
    }
    pending_ = QChar();
}

// Works strictly left to right: 2 + 3 * 4 = applies the sum at "*", giving 5, and then shows 20,
// not 14.
void Calculator::press(QChar key)
{
    if (key == u'C') {
        *this = Calculator();
        return;
    }
    // After a failure only "C" gets through, since it is handled above.
    if (failed_) return;
    if (key.isDigit() || key == u'.') {
        // The first digit after an operator or "=" starts a new number instead of extending the
        // old one.
        if (!entering_) typed_.clear();
        if (key == u'.' && typed_.contains(u'.')) return;
        typed_ += key;
        entering_ = true;
        display_ = typed_.toDouble();
    } else if (key == u'±') {
        display_ = -display_;
        // Keeps the typed text in step with the sign, so digits that follow extend the negated
        // number.
        if (entering_) typed_ = QString::number(display_, 'g', 15);
    } else if (key == u'=' || key == u'+' || key == u'-' || key == u'*' || key == u'/') {
        // An operator right after another only replaces it: 2 + * leaves "*" pending on 2. "="
        // applies even without a second number, so 2 + = gives 4.
        if (!pending_.isNull() && (entering_ || key == u'=')) apply();
        entering_ = false;
        if (key != u'=') {
            held_ = display_;
            pending_ = key;
        }
    }
}

QString Calculator::text() const
{
    if (failed_) return QStringLiteral("Error");
    // Typed text is shown as it stands, since formatting the number would turn "1." into "1" while
    // it is being entered.
    return entering_ ? typed_ : QString::number(display_, 'g', 15);
}

const ClassInfo CalcEdit::kClass{"TJvCalcEdit", &ComboEdit::kClass, kCalcEditProperties,
                                 &CalcEdit::Create};

Component* CalcEdit::Create(Component* owner)
{
    return new CalcEdit(owner);
}

CalcEdit::CalcEdit(Component* owner) : ComboEdit(owner) { }

CalcEdit::~CalcEdit()
{
    // The frame has no Qt parent, so nothing else deletes it; its child widgets and the
    // connections that capture this go with it.
    delete popup_;
}

void CalcEdit::ButtonClick()
{
    ComboEdit::ButtonClick();
    if (popup_ == nullptr) {
        popup_ = new QFrame(nullptr, Qt::Popup);
        popup_->setFrameShape(QFrame::Box);
        auto* grid = new QGridLayout(popup_);
        display_ = new QLineEdit(popup_);
        display_->setReadOnly(true);
        display_->setAlignment(Qt::AlignRight);
        grid->addWidget(display_, 0, 0, 1, 4);
        auto press = [this](QChar key) {
            calculator_.press(key);
            display_->setText(calculator_.text());
        };
        int i = 0;
        for (const char16_t* key : kKeys) {
            auto* b = new QPushButton(QString::fromUtf16(key), popup_);
            b->setFocusPolicy(Qt::NoFocus);
            QObject::connect(b, &QPushButton::clicked, popup_, [press, key] { press(key[0]); });
            // Row 0 holds the display. Key 6, "6", lands in row 2, column 2; the 16 keys end at
            // row 4, leaving row 5 for "C" and "OK".
            grid->addWidget(b, 1 + i / 4, i % 4);
            ++i;
        }
        auto* clear = new QPushButton(QStringLiteral("C"), popup_);
        QObject::connect(clear, &QPushButton::clicked, popup_, [press] { press(u'C'); });
        auto* ok = new QPushButton(QStringLiteral("OK"), popup_);
        QObject::connect(ok, &QPushButton::clicked, popup_,
                         [this] { Guarded([this] { AcceptCalculator(); }); });
        grid->addWidget(clear, 5, 0, 1, 2);
        grid->addWidget(ok, 5, 2, 1, 2);
    }
    // Text that is not a number reads as 0, so the calculator then starts from 0.
    calculator_ = Calculator(Value());
    display_->setText(calculator_.text());
    popup_->move(mapToGlobal(QPoint(0, height())));
    popup_->show();
}

void CalcEdit::AcceptCalculator()
{
    // Finishes an operation still pending, so 2 + 3 and then OK gives 5 without "=".
    calculator_.press(u'=');
    if (popup_ != nullptr) popup_->hide();
    // The popup is already hidden here, and the edit keeps its old text.
    if (calculator_.failed()) return;
    SetValue(calculator_.value());
    // Set after the value, because QLineEdit::setText clears the modified flag.
    setModified(true);
}

}  // namespace qel::ui

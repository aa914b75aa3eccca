// The memos: a multi-line plain-text edit and a rich-text edit.
//
// Lines is the whole text, lines separated by line breaks. Tab moves the focus unless
// WantTabs is set, as in any other edit.
//
// The rich edit cannot draw RTF: a stored RTF document is shown as its plain text
// (rtf_text.h) and Lines gives the stored document back unchanged until the text is
// edited; from then on Lines is the edited plain text. With PlainText set, what is
// written to Lines is always taken as plain text.
#pragma once

#include <QPlainTextEdit>
#include <QTextEdit>

#include "controls/base/control_widget.h"

namespace qel::ui {

class Memo : public WidgetControl<QPlainTextEdit> {
public:
    static const ClassInfo kClass;
    static Component* Create(Component* owner);

    // Enter starts a new line here rather than pressing the form's Default button.
    bool WantsKey(uint16_t key) const override { return key == VK_RETURN; }

    explicit Memo(Component* owner = nullptr);

    const ClassInfo& classInfo() const override { return kClass; }

    QString Lines() const { return toPlainText(); }
    void SetLines(const QString& text) { setPlainText(text); }
    bool ReadOnly() const { return isReadOnly(); }
    void SetReadOnly(bool on) { setReadOnly(on); }
    bool WordWrap() const { return lineWrapMode() != QPlainTextEdit::NoWrap; }
    void SetWordWrap(bool on) { setLineWrapMode(on ? WidgetWidth : NoWrap); }
    bool WantTabs() const { return !tabChangesFocus(); }
    void SetWantTabs(bool on) { setTabChangesFocus(!on); }
};

class RichEdit : public WidgetControl<QTextEdit> {
public:
    static const ClassInfo kClass;
    static Component* Create(Component* owner);

    bool WantsKey(uint16_t key) const override { return key == VK_RETURN; }

    explicit RichEdit(Component* owner = nullptr);

    const ClassInfo& classInfo() const override { return kClass; }

    QString Lines() const;
    void SetLines(const QString& text);
    // The text without formatting, what the edit shows.
    QString Text() const { return toPlainText(); }
    bool PlainText() const { return plainText_; }
    void SetPlainText(bool on) { plainText_ = on; }
    bool ReadOnly() const { return isReadOnly(); }
    void SetReadOnly(bool on) { setReadOnly(on); }
    bool WordWrap() const { return lineWrapMode() != QTextEdit::NoWrap; }
    void SetWordWrap(bool on) { setLineWrapMode(on ? WidgetWidth : NoWrap); }
    bool WantTabs() const { return !tabChangesFocus(); }
    void SetWantTabs(bool on) { setTabChangesFocus(!on); }

private:
    QString stored_;  // the RTF document as it was written, until the text is edited
    bool plainText_ = false;
};

}  // namespace qel::ui

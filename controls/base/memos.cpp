// The memos. See memos.h.
#include "controls/base/memos.h"

#include "controls/base/rtf_text.h"

namespace qel::ui {
namespace {

// Publishes the two memos' properties and does the rich edit's handling of stored RTF. Text
// written to the rich edit goes through SetLines(), which shows it as plain text and keeps an RTF
// original aside; Lines() gives that original back as long as the document's modified mark is
// clear.
const PropertyInfo kMemoProperties[] = {
    prop::TextLines<&Memo::Lines, &Memo::SetLines>("Lines"),
    prop::Boolean<&Memo::ReadOnly, &Memo::SetReadOnly>("ReadOnly", false),
    prop::Boolean<&Control::TabStop, &Control::SetTabStop>("TabStop", true),
    prop::Boolean<&Memo::WantTabs, &Memo::SetWantTabs>("WantTabs", false),
    prop::Boolean<&Memo::WordWrap, &Memo::SetWordWrap>("WordWrap", true),
};

const PropertyInfo kRichEditProperties[] = {
    prop::TextLines<&RichEdit::Lines, &RichEdit::SetLines>("Lines"),
    prop::Boolean<&RichEdit::PlainText, &RichEdit::SetPlainText>("PlainText", false),
    prop::Boolean<&RichEdit::ReadOnly, &RichEdit::SetReadOnly>("ReadOnly", false),
    prop::Boolean<&Control::TabStop, &Control::SetTabStop>("TabStop", true),
    prop::Boolean<&RichEdit::WantTabs, &RichEdit::SetWantTabs>("WantTabs", false),
    prop::Boolean<&RichEdit::WordWrap, &RichEdit::SetWordWrap>("WordWrap", true),
};

}  // namespace

const ClassInfo Memo::kClass{"TMemo", &Control::kClass, kMemoProperties, &Memo::Create};

Component* Memo::Create(Component* owner)
{
    return new Memo(owner);
}

Memo::Memo(Component* owner) : WidgetControl<QPlainTextEdit>(owner)
{
    SetTabStop(true);
    // Starts with WantTabs off, the false its table entry gives.
    setTabChangesFocus(true);
}

const ClassInfo RichEdit::kClass{"TJvRichEdit", &Control::kClass, kRichEditProperties,
                                 &RichEdit::Create};

Component* RichEdit::Create(Component* owner)
{
    return new RichEdit(owner);
}

RichEdit::RichEdit(Component* owner) : WidgetControl<QTextEdit>(owner)
{
    SetTabStop(true);
    setTabChangesFocus(true);
    // Pasted text loses its formatting too, so an edited document is plain text throughout.
    setAcceptRichText(false);
}

QString RichEdit::Lines() const
{
    return !stored_.isEmpty() && !document()->isModified() ? stored_ : toPlainText();
}

void RichEdit::SetLines(const QString& text)
{
    // The flag counts only at this moment: changing PlainText later does not reinterpret text
    // already loaded.
    const bool rtf = !plainText_ && IsRtf(text);
    stored_ = rtf ? text : QString();
    // Qt's setPlainText(), not the SetPlainText() that sets the flag.
    setPlainText(rtf ? PlainTextOfRtf(text) : text);
    // Lines() tests this mark, so freshly loaded text must not count as an edit.
    document()->setModified(false);
}

}  // namespace qel::ui

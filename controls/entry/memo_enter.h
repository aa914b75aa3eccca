// TQELMemo and TQELRTFMemo: the memos with the data-entry contract. Enter is taken on the
// character step, so with ReturnIsTab (the default) Enter moves on and makes no new line;
// navigation keys move in the text and never go to a grid. The value compared is the text
// of all lines; with DoSelectAll the whole text is selected whenever the memo is entered.
#pragma once

#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

#include "controls/base/memos.h"
#include "controls/entry/data_entry.h"

namespace qel::ui {

template <class Base>
class MemoEntry : public DataEntry<Base> {
public:
    explicit MemoEntry(Component* owner) : DataEntry<Base>(owner, {.gridKeys = false}) { }

    QString CurrentValue() const override { return this->toPlainText(); }

    bool DoSelectAll() const { return doSelectAll_; }
    void SetDoSelectAll(bool on) { doSelectAll_ = on; }
    int32_t SelectStart() const { return this->textCursor().selectionStart(); }
    void SetSelectStart(int32_t position)
    {
        QTextCursor cursor = this->textCursor();
        cursor.setPosition(
            std::clamp<int32_t>(position, 0, this->document()->characterCount() - 1));
        this->setTextCursor(cursor);
    }
    void DoEnter() override
    {
        DataEntry<Base>::DoEnter();
        if (doSelectAll_) this->selectAll();
    }

private:
    bool doSelectAll_ = false;
};

class TQELMemo : public MemoEntry<Memo> {
public:
    static const ClassInfo kClass;
    static Component* Create(Component* owner);

    explicit TQELMemo(Component* owner = nullptr);

    const ClassInfo& classInfo() const override { return kClass; }
};

class TQELRTFMemo : public MemoEntry<RichEdit> {
public:
    static const ClassInfo kClass;
    static Component* Create(Component* owner);

    explicit TQELRTFMemo(Component* owner = nullptr) : MemoEntry<RichEdit>(owner) { }

    const ClassInfo& classInfo() const override { return kClass; }
};

}  // namespace qel::ui

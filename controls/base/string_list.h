// The string list: lines of text that a component keeps and publishes as one object.
//
// Invariants: the lines never hold a line break; Text joins them with CR LF, and setting
// Text splits on CR LF, LF or CR alone. Assign copies the lines, never the change callback.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

#include "controls/base/component.h"

namespace qel::ui {

class StringList : public Persistent {
public:
    static const ClassInfo kClass;

    StringList() = default;
    StringList(const StringList& other) : Persistent(), lines_(other.lines_) { }
    StringList& operator=(const StringList& other)
    {
        Assign(other);
        return *this;
    }

    const ClassInfo& classInfo() const override { return kClass; }

    const QStringList& Lines() const { return lines_; }
    void SetLines(const QStringList& lines);
    int Count() const { return static_cast<int>(lines_.size()); }
    QString Strings(int index) const { return lines_.value(index); }
    void Add(const QString& line);
    void Clear() { SetLines({}); }
    QString Text() const;
    void SetText(const QString& text);
    void Assign(const StringList& other) { SetLines(other.lines_); }

    std::function<void()> OnChange;

private:
    QStringList lines_;
};

}  // namespace qel::ui

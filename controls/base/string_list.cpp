// The string list. See string_list.h.
#include "controls/base/string_list.h"

#include <QRegularExpression>

namespace qel::ui {
namespace {

// Keeps lines free of breaks by sending every change, whether from Add, SetText or Assign, through
// SetLines, which splits, compares, stores and then notifies.
const PropertyInfo kStringListProperties[] = {
    prop::String<&StringList::Text, &StringList::SetText>("Text"),
};

QStringList SplitLines(const QString& text)
{
    // CR LF must come first, or it would count as two breaks.
    static const QRegularExpression kBreak(QStringLiteral("\r\n|\n|\r"));
    QStringList lines = text.split(kBreak);
    // A text that ends with a break has no empty line after it.
    if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
    return lines;
}

}  // namespace

const ClassInfo StringList::kClass{"TStrings", nullptr, kStringListProperties, nullptr};

void StringList::SetLines(const QStringList& lines)
{
    QStringList split;
    // An empty line is kept as it is, since SplitLines gives no lines for an empty text.
    for (const QString& line : lines) split += line.isEmpty() ? QStringList{line} : SplitLines(line);
    // Setting equal lines does not raise OnChange.
    if (split == lines_) return;
    lines_ = split;
    if (OnChange) OnChange();
}

void StringList::Add(const QString& line)
{
    QStringList lines = lines_;
    lines.append(line);
    SetLines(lines);
}

QString StringList::Text() const
{
    QString text;
    // The break after the last line too lets a final empty line survive SetText.
    for (const QString& line : lines_) text += line + QStringLiteral("\r\n");
    return text;
}

void StringList::SetText(const QString& text)
{
    SetLines(SplitLines(text));
}

}  // namespace qel::ui

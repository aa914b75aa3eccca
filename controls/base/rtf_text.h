// The text of a rich-text (RTF) document without its formatting, for showing stored rich
// text in an edit that cannot draw it.
//
// Groups that are no text (font, colour and style tables, document information, pictures,
// "\*" destinations) are left out; \par and \line become line breaks, \tab a tab, \'hh the
// code page 1252 character, \uN the Unicode character (the fallback character after it is
// skipped). Anything malformed is read as far as it goes; nothing here fails.
//
// Limits: groups may nest as deep as the text goes (one bit of state each); a control word's
// number is at most ten digits, \uN's taken modulo 65536, and \'hh takes two hex digits or
// stands for nothing. No character of the document gives more than one of the text.
#pragma once

#include <QString>
#include <QStringView>

namespace qel::ui {

// Whether the text is an RTF document ("{\rtf" at its start).
bool IsRtf(QStringView text);
QString PlainTextOfRtf(QStringView rtf);

}  // namespace qel::ui

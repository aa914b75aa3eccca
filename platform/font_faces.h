// The installed faces that draw the Windows faces forms, reports and settings name: the
// metric-compatible Liberation faces (fonts-liberation2), so that texts keep the widths they
// were laid out for.
#pragma once

#include <QString>
#include <QStringView>

namespace qel {

// The installed face that draws an original face name; other names stand for themselves.
QString FontFamilyFor(QStringView faceName);

}  // namespace qel

// The faces that stand in for the Windows ones. See font_faces.h.
#include "platform/font_faces.h"

namespace qel {
namespace {

struct FaceSubstitute {
    QStringView face;
    QStringView family;
};

// The faces forms and settings name, and the metric-compatible Liberation faces that draw
// them.
constexpr FaceSubstitute kFaces[] = {
    {u"MS Sans Serif", u"Liberation Sans"},  {u"Microsoft Sans Serif", u"Liberation Sans"},
    {u"MS Shell Dlg", u"Liberation Sans"},   {u"MS Shell Dlg 2", u"Liberation Sans"},
    {u"Arial", u"Liberation Sans"},          {u"Helvetica", u"Liberation Sans"},
    {u"Tahoma", u"Liberation Sans"},         {u"Verdana", u"Liberation Sans"},
    {u"System", u"Liberation Sans"},         {u"Times New Roman", u"Liberation Serif"},
    {u"MS Serif", u"Liberation Serif"},      {u"Times", u"Liberation Serif"},
    {u"Courier New", u"Liberation Mono"},    {u"Courier", u"Liberation Mono"},
    {u"Terminal", u"Liberation Mono"},       {u"Fixedsys", u"Liberation Mono"},
    {u"Lucida Console", u"Liberation Mono"},
};

}  // namespace

QString FontFamilyFor(QStringView faceName)
{
    for (const FaceSubstitute& f : kFaces)
        if (faceName.compare(f.face, Qt::CaseInsensitive) == 0) return f.family.toString();
    return faceName.toString();
}

}  // namespace qel

// The tables of the data dictionary, field by field. See dict_layout.h.
//
// Record-manager offsets are those every dictionary in the record-manager form has; the
// dBASE names, widths and tags are this runtime's own and are written by the dictionary
// builder. Integers are N(5,0) in the dBASE form (N(10,0) for FILELOC's record length), so
// a tag over them orders them as numbers.
#include "data/dictionary/dict_layout.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace qel::dict {

namespace {

FieldLayout TextField(std::string name, int width, int offset)
{
    return {std::move(name), FieldKind::Text, 'C', static_cast<uint8_t>(width), offset, width};
}
FieldLayout LetterField(std::string name, int offset)
{
    return {std::move(name), FieldKind::Letter, 'C', 1, offset, 1};
}
FieldLayout WordField(std::string name, int offset)
{
    return {std::move(name), FieldKind::Word, 'N', 5, offset, 2};
}
FieldLayout UnusedField(std::string name, int width, int offset)
{
    return {std::move(name), FieldKind::Unused, 'C', static_cast<uint8_t>(width), offset, width};
}

TableLayout FileLoc()
{
    // Byte 47 lies between the record length and the kind letter and is read by no one.
    return {TableId::Loc,
            "FILELOC",
            kLocHeaderRecordLength,
            {214},
            {
                TextField("FDNAME", 8, 0),
                TextField("FILENAME", 32, 8),
                TextField("EXTENSION", 3, 40),
                {"RECLENGTH", FieldKind::Long, 'N', 10, 43, 4},
                LetterField("KIND", 48),
                TextField("LOCATION", 128, 49),
                {"RESERVED", FieldKind::Unused, 'C', 41, 177, 0},
            },
            {{{kLocFdName}, true}, {{kLocFileName, kLocExtension}, false}},
            {{"FDNAME", "FDNAME", false}, {"FILEEXT", "FILENAME+EXTENSION", true}}};
}

TableLayout FileDict()
{
    return {TableId::Dict,
            "FILEDICT",
            126,
            {},
            {
                TextField("FDNAME", 8, 0),
                TextField("FLDNAME", 15, 8),
                WordField("OFFSET", 23),
                LetterField("TYPE", 25),
                WordField("DISPSIZE", 26),
                WordField("DECIMALS", 28),
                WordField("ELEMENTS", 30),
                LetterField("DICTFLAG", 32),
                TextField("TEXT1", 40, 33),
                TextField("TEXT2", 40, 73),
                UnusedField("RESERVED", 4, 113),
                WordField("CROFFSET", 117),
                LetterField("CRTYPE", 119),
                WordField("CRDISPSIZE", 120),
                WordField("CRDECIMALS", 122),
                WordField("CRELEMENTS", 124),
            },
            {{{kDictFdName, kDictFieldName}, false},
             {{kDictFdName, kDictOffset}, true},
             {{kDictFieldName}, false}},
            {{"FDFIELD", "FDNAME+FLDNAME", true},
             {"FDOFFSET", "FDNAME+STR(OFFSET,5,0)", false},
             {"FLDNAME", "FLDNAME", true}}};
}

TableLayout FileKNum()
{
    return {TableId::KNum,
            "FILEKNUM",
            25,
            {},
            {TextField("FDNAME", 8, 0), TextField("KEYNAME", 15, 8), WordField("KEYNUM", 23)},
            {{{kKNumKeyName}, false}},
            {{"KEYNAME", "KEYNAME", true}}};
}

// FILEKEY holds the 24 segments of an FD's keys as eight runs of 24 fields each.
TableLayout FileKey()
{
    TableLayout t{TableId::Key, "FILEKEY", 898, {}, {}, {{{kKeyFdName}, false}},
                  {{"FDNAME", "FDNAME", true}}};
    t.fields.push_back(TextField("FDNAME", 8, 0));
    t.fields.push_back({"RESERVED", FieldKind::Unused, 'N', 5, 8, 2});
    struct Run {
        const char* prefix;
        FieldKind kind;
        int width;
        int offset;
    };
    static constexpr std::array<Run, 8> kRuns{{
        {"KEYNAME", FieldKind::Text, 15, 10},
        {"KEYNUM", FieldKind::Word, 2, 370},
        {"FLDNAME", FieldKind::Text, 15, 418},
        {"NEXT", FieldKind::Letter, 1, 778},     // flag 6: another segment of the key follows
        {"DESCEND", FieldKind::Letter, 1, 802},  // flag 7: "D" descending
        {"DUPLIC", FieldKind::Letter, 1, 826},   // flag 8: "Y" duplicates, "N" unique tag
        {"MODIFY", FieldKind::Letter, 1, 850},   // flag 9: "Y" modifiable
        {"EMPTY", FieldKind::Letter, 1, 874},    // flag 10: "E" leave out empty, "Y" case, "I" both
    }};
    for (const Run& run : kRuns) {
        for (int i = 1; i <= kKeySegments; ++i) {
            char name[11];
            std::snprintf(name, sizeof name, "%s%02d", run.prefix, i);
            const int offset = run.offset + run.width * (i - 1);
            if (run.kind == FieldKind::Word)
                t.fields.push_back(WordField(name, offset));
            else if (run.kind == FieldKind::Letter)
                t.fields.push_back(LetterField(name, offset));
            else
                t.fields.push_back(TextField(name, run.width, offset));
        }
    }
    return t;
}

TableLayout FileDbf()
{
    return {TableId::Dbf,
            "FILEDBF",
            37,
            {},
            {TextField("FDNAME", 8, 0), TextField("FLDNAME", 15, 8), TextField("DBFNAME", 10, 23),
             WordField("RESERVED", 33), WordField("DBFFIELD", 35)},
            {{{kDbfFieldName}, false}},
            {{"FLDNAME", "FLDNAME", true}}};
}

TableLayout FileDfld()
{
    return {TableId::DFld,
            "FILEDFLD",
            108,
            {},
            {
                TextField("FLDNAME", 15, 0),
                WordField("DISPSIZE", 15),
                LetterField("TYPE", 17),
                WordField("DECIMALS", 18),
                WordField("ELEMENTS", 20),
                LetterField("DICTFLAG", 22),
                TextField("TEXT1", 40, 23),
                TextField("TEXT2", 40, 63),
                UnusedField("RESERVED", 4, 103),
                LetterField("VALUE", 107),
            },
            {{{kDfldName}, false}},
            {{"FLDNAME", "FLDNAME", true}}};
}

// The dBASE form keeps the 320-character text in a memo: a character field holds at most 254.
TableLayout ErrMsg()
{
    return {TableId::Err,
            "ERRMSG",
            324,
            {},
            {WordField("ERRNUM", 0),
             {"ERRTEXT", FieldKind::Text, 'M', 10, 2, 320},
             WordField("RESERVED", 322)},
            {{{kMessageNumber}, false}},
            {{"ERRNUM", "ERRNUM", true}}};
}

// Fields 3, 4, 6 and 7 are for whoever stores the entries; the engine only reads 1, 2 and 5.
TableLayout FileManager()
{
    return {TableId::FMgr,
            std::string(kFMgrTableName),
            0,
            {},
            {
                {"NAME", FieldKind::Text, 'C', static_cast<uint8_t>(kFMgrNameWidth), -1, 0},
                {"TYPE", FieldKind::Text, 'C', static_cast<uint8_t>(kFMgrTypeWidth), -1, 0},
                {"DESCRIPT", FieldKind::Unused, 'C', 40, -1, 0},
                {"STORED", FieldKind::Unused, 'D', 8, -1, 0},
                {"CONTENT", FieldKind::Memo, 'M', 10, -1, 0},
                {"BYTES", FieldKind::Unused, 'N', 10, -1, 0},
                {"RESERVED", FieldKind::Unused, 'C', 10, -1, 0},
            },
            {},
            {{"NAMETYPE", "NAME+TYPE", true}}};
}

}  // namespace

int TableLayout::recWidthOf(int number, int length) const
{
    const FieldLayout* f = field(number);
    if (!f || f->recOffset < 0 || f->recOffset >= length) return 0;
    const int width = f->recWidth == 0 ? length - f->recOffset : f->recWidth;
    return std::min(width, length - f->recOffset);
}

const TableLayout& Layout(TableId table)
{
    static const std::array<TableLayout, kTableCount> kLayouts{
        FileLoc(), FileDict(), FileKNum(), FileDfld(), FileKey(), FileDbf(), ErrMsg(), FileManager(),
    };
    return kLayouts[static_cast<std::size_t>(table)];
}

std::span<const TableId> DictionaryTables()
{
    static constexpr std::array<TableId, kDictTableCount> kOrder{
        TableId::Loc, TableId::Dict, TableId::KNum, TableId::DFld,
        TableId::Key, TableId::Dbf,  TableId::Err,
    };
    return kOrder;
}

int KeySegmentField(int segment, int item)
{
    if (segment < 1 || segment > kKeySegments) return 0;
    // Key name, key number, field name, then flags 6 to 10: one run of 24 fields each,
    // after the FD name and the reserved field.
    if (item < 3 || item > 10) return 0;
    return 2 + (item - 3) * kKeySegments + segment;
}

std::string Padded(std::string_view text, std::size_t width)
{
    std::string out(text.substr(0, std::min(text.size(), width)));
    out.resize(width, ' ');
    return out;
}

}  // namespace qel::dict

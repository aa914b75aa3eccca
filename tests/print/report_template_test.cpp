// Report templates read into the model: a hand-written template in its text form and the same
// in the binary form, what is passed over, and streams that are no template at all.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "forms/stream/binary_form.h"
#include "forms/stream/form_stream.h"
#include "print/report/report_template.h"

namespace qel {
namespace {

// Binary mode keeps the bytes exactly as stored, with no newline translation. A template that
// cannot be opened gives an empty string, and the reader then refuses it as it does the "empty"
// case below.
std::string Fixture(const std::string& name)
{
    std::ifstream in(std::string(QEL_TESTS_DIR) + "/print/templates/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The span is a view into the string, not a copy, so the string must outlive it and stay unchanged
// while it is in use.
std::span<const uint8_t> Bytes(const std::string& text)
{
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

bool Read(const std::string& text, ReportTemplate& out, TemplateRead& read)
{
    return ReadReportTemplateBytes(Bytes(text), out, read);
}

// Searches depth first, testing an object before its children, and returns the first match or
// null. It follows children only and never an object's report, so what a sub-report holds must be
// looked for in that report's own bands. The pointer points into the vector searched.
const ReportObject* Find(const std::vector<ReportObject>& objects, std::string_view name)
{
    for (const ReportObject& o : objects) {
        if (o.name == name) return &o;
        if (const ReportObject* inner = Find(o.children, name)) return inner;
    }
    return nullptr;
}

TEST(ReportTemplate, InvoiceReadsIntoBandsObjectsGroupsAndSubReports)
{
    ReportTemplate t;
    TemplateRead read;
    // Nothing after this has meaning if the read failed, so the test stops here and prints the
    // reader's own reason.
    ASSERT_TRUE(Read(Fixture("invoice.rtm"), t, read)) << read.error.toStdString();
    EXPECT_TRUE(read.passedOver.isEmpty()) << read.passedOver.join("\n").toStdString();
    EXPECT_FALSE(t.hasScript);

    const ReportDef& r = t.report;
    EXPECT_EQ(r.name, "ppReport1");
    EXPECT_EQ(r.page.paperName, "A4");
    EXPECT_TRUE(r.page.landscape);
    // Lengths are in thousandths of a millimetre even though the report's units are inches: the
    // long side of A4, 297 mm, is 297000. Landscape makes that side the width.
    EXPECT_EQ(r.page.paperWidth, 297000);
    EXPECT_EQ(r.page.marginLeft, 12000);
    EXPECT_EQ(r.page.documentName, "Invoices");
    EXPECT_EQ(r.units, ReportUnits::Inches);

    // The loop below runs by the number of bands but indexes a table of six kinds, so a different
    // count has to stop the test first.
    ASSERT_EQ(r.bands.size(), 6u);
    // The report's own bands come first and the group's two last, which puts the group header at
    // index 4 and its footer at 5.
    const BandKind kinds[] = {BandKind::Title,   BandKind::Header,      BandKind::Detail,
                              BandKind::Summary, BandKind::GroupHeader, BandKind::GroupFooter};
    for (std::size_t i = 0; i < r.bands.size(); ++i) EXPECT_EQ(r.bands[i].kind, kinds[i]) << i;
    ASSERT_EQ(r.groups.size(), 1u);
    EXPECT_EQ(r.groups[0].breakName, "REGION");
    EXPECT_TRUE(r.groups[0].newPage && r.groups[0].keepTogether);
    // Groups and bands refer to each other by index: header and footer are positions in the bands,
    // and a band's group is a position in the groups. Reordering either list would break these
    // links.
    EXPECT_EQ(r.groups[0].header, 4);
    EXPECT_EQ(r.groups[0].footer, 5);
    EXPECT_EQ(r.bands[4].group, 0);
    EXPECT_TRUE(r.Band(BandKind::Detail)->dynamicHeight);

    const ReportObject& title = r.bands[0].objects.at(0);
    EXPECT_EQ(title.kind, ReportObjectKind::Label);
    EXPECT_EQ(title.text, "Invoices");
    EXPECT_EQ(title.font.name, "Times New Roman");
    EXPECT_EQ(title.font.size, 14);
    // The colour holds blue in its high byte and red in its low one, so 0x800000 is half-strength
    // blue.
    EXPECT_EQ(title.font.color, 0x800000);  // clNavy
    EXPECT_TRUE(title.font.bold && title.font.underline && !title.font.italic);
    EXPECT_EQ(title.alignment, TextAlignment::Center);
    EXPECT_EQ(title.left, 1000);
    EXPECT_EQ(title.width, 80000);
    EXPECT_TRUE(title.transparent);

    const ReportBand& detail = *r.Band(BandKind::Detail);
    const ReportObject* name = Find(detail.objects, "CUSTNAMEBOX");
    ASSERT_TRUE(name);
    EXPECT_EQ(name->kind, ReportObjectKind::DBText);
    EXPECT_EQ(name->dataField, "CUSTNAME {sorted}");
    EXPECT_TRUE(name->onPrint);
    EXPECT_EQ(Find(detail.objects, "txtTotal")->displayFormat, "#,0.00");

    const ReportObject* lines = Find(detail.objects, "subLines");
    // Both the object and its nested report are needed before the lines below follow the pointers;
    // the && keeps a missing object from being dereferenced.
    ASSERT_TRUE(lines && lines->report);
    EXPECT_EQ(lines->tag, 2);
    EXPECT_EQ(lines->report->className, "TppChildReport");
    EXPECT_EQ(lines->report->bands.at(0).objects.at(0).dataField, "ITEM");
    const ReportObject* notes = Find(detail.objects, "subNotes");
    ASSERT_TRUE(notes && notes->report);
    // A region's objects are its children, and a sub-report's objects none of its band's.
    EXPECT_EQ(Find(detail.objects, "memNote"), nullptr);
    // The same search succeeds once it starts from the sub-report's own band.
    const ReportObject* memo = Find(notes->report->bands.at(0).objects, "memNote");
    ASSERT_TRUE(memo);
    EXPECT_EQ(memo->kind, ReportObjectKind::DBMemo);
    EXPECT_TRUE(memo->stretch);

    const ReportBand& summary = *r.Band(BandKind::Summary);
    const ReportObject* sum = Find(summary.objects, "calcTotal");
    EXPECT_EQ(sum->calc, CalcKind::Sum);
    EXPECT_EQ(sum->resetGroup, "ppGroup1");
    const ReportObject* shape = Find(summary.objects, "shpBox");
    EXPECT_EQ(shape->shape, ShapeKind::RoundRect);
    EXPECT_EQ(shape->brushColor, clYellow);
    EXPECT_EQ(shape->penWidth, 2);
    const ReportObject* rule = Find(summary.objects, "linRule");
    EXPECT_EQ(rule->linePosition, LinePosition::Bottom);
    EXPECT_DOUBLE_EQ(rule->weight, 1.5);
    const ReportObject* logo = Find(summary.objects, "imgLogo");
    EXPECT_FALSE(logo->maintainAspectRatio);
    EXPECT_EQ(logo->picture.size(), 10u);
    EXPECT_EQ(Find(r.bands[1].objects, "varPage")->variable, SystemVariableKind::PageNumberOf);
}

// The binary bytes are made here from the text fixture, by way of the form tree, so the two reads
// can differ only through the binary writer or reader.
TEST(ReportTemplate, TheBinaryFormReadsIntoTheSameModel)
{
    forms::FormNode tree;
    QString error;
    const std::string text = Fixture("invoice.rtm");
    ASSERT_TRUE(forms::ReadFormStream(Bytes(text), tree, error));
    const auto binary = forms::WriteBinaryForm(tree, error);
    ASSERT_TRUE(binary);

    ReportTemplate fromText, fromBinary;
    TemplateRead read;
    ASSERT_TRUE(Read(text, fromText, read));
    ASSERT_TRUE(ReadReportTemplateBytes(*binary, fromBinary, read));
    // Band 2 is the detail band in the order the invoice test checks.
    const ReportObject& a = fromText.report.bands[2].objects[0];
    const ReportObject& b = fromBinary.report.bands[2].objects[0];
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.dataField, b.dataField);
    EXPECT_EQ(a.top, b.top);
    EXPECT_EQ(fromBinary.report.bands.size(), fromText.report.bands.size());
    // A fixed value as well as the comparisons: two reads that lost the page size in the same way
    // would still agree with each other.
    EXPECT_EQ(fromBinary.report.page.paperHeight, 210000);
}

// What a template holds that the model does not take is named once each, by where it stood.
TEST(ReportTemplate, WhatIsPassedOverIsNamedAndTheRestStillReads)
{
    const std::string text = "object ppReport1: TppReport\n"
                             "  Bogus = 3\n"
                             "  object ppDetailBand1: TppDetailBand\n"
                             "    mmHeight = 'tall'\n"
                             "    object txtA: TppDBText\n"
                             "      DataField = 'A'\n"
                             "      BlankWhenZero = True\n"
                             "      OnGetText = txtAGetText\n"
                             "    end\n"
                             "    object chtSales: TppTeeChart\n"
                             "      mmHeight = 100\n"
                             "    end\n"
                             "  end\n"
                             "  object raCodeModule1: TraCodeModule\n"
                             "    ProgramStream = {00}\n"
                             "  end\n"
                             "  object raCodeModule2: TraCodeModule\n"
                             "  end\n"
                             "  object ppGroup1: TppGroup\n"
                             "    object ppGroupHeaderBand1: TppGroupHeaderBand\n"
                             "    end\n"
                             "    object ppGroupHeaderBand2: TppGroupHeaderBand\n"
                             "    end\n"
                             "  end\n"
                             "end\n";
    ReportTemplate t;
    TemplateRead read;
    ASSERT_TRUE(Read(text, t, read)) << read.error.toStdString();
    // Comparing the joined list fixes its order and length too. The chart is named by the band
    // that held it, and its own mmHeight is not reported. The OnGetText line and the second code
    // module add no entry.
    EXPECT_EQ(read.passedOver.join("\n").toStdString(),
              "ppReport1: property Bogus\n"
              "ppDetailBand1: property mmHeight has a value it cannot take\n"
              "txtA: property BlankWhenZero\n"
              "ppDetailBand1: TppTeeChart chtSales\n"
              "raCodeModule1: event code of the report designer, which this runtime does not run\n"
              "ppGroup1: TppGroupHeaderBand ppGroupHeaderBand2");
    EXPECT_TRUE(t.hasScript);
    // The detail band and the first group header; the second header makes no band, so the group's
    // header index below is 1.
    ASSERT_EQ(t.report.bands.size(), 2u);
    EXPECT_EQ(t.report.bands[0].objects.size(), 1u);
    EXPECT_EQ(t.report.bands[0].objects[0].dataField, "A");
    EXPECT_EQ(t.report.groups.at(0).header, 1);
}

TEST(ReportTemplate, StreamsThatAreNoTemplateAreRefusedWithTheReason)
{
    const struct {
        const char* what;
        std::string bytes;
        const char* error;  // the start of the reason
    } cases[] = {
        {"empty", "", "Line 1: object expected"},
        {"plain text", "hello", "Line 1: "},
        {"no end", "object ppReport1: TppReport\n  Tag = 1\n", "Line 3: "},
        {"a form", "object Form1: TQELForm\nend\n", "the stream holds a TQELForm, not a report"},
        {"a sub-report's report alone", "object r: TppChildReport\nend\n",
         "the stream holds a TppChildReport, not a report"},
        {"binary cut short", std::string("TPF0\x09TppReport\x09ppReport1\x03Tag", 27), "Byte "},
        {"binary with no object", std::string("TPF0", 4), "Byte 4: "},
    };
    // Each case gets a fresh template and result, so no error text carries over from the one
    // before.
    for (const auto& c : cases) {
        ReportTemplate t;
        TemplateRead read;
        EXPECT_FALSE(Read(c.bytes, t, read)) << c.what;
        // Only the start is compared, which leaves the rest of the message free to change.
        EXPECT_TRUE(read.error.startsWith(QString::fromLatin1(c.error)))
            << c.what << ": " << read.error.toStdString();
    }
}

TEST(ReportTemplate, PaddingAfterAStreamIsNotPartOfIt)
{
    std::string text = "object ppReport1: TppReport\n  Tag = 4\nend\n";
    // The zeros count towards the string's size, so the reader is handed them and has to stop at
    // the closing end by itself.
    text.append(10, '\0');
    ReportTemplate t;
    TemplateRead read;
    ASSERT_TRUE(Read(text, t, read)) << read.error.toStdString();
    EXPECT_EQ(t.report.tag, 4);
}

}  // namespace
}  // namespace qel

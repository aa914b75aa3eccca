// The dictionary's own data: the table layouts, the default message catalogue, and the
// builder's refusals of descriptions that would give a dictionary the lookups cannot serve.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "data/dictionary/dict_builder.h"
#include "data/dictionary/dict_layout.h"
#include "data/dictionary/errmsg_catalogue.h"

namespace qel::dict {
namespace {

// Checks the layouts as data: dBASE names that are short enough and unique within a table, records
// whose bytes have one owner each, and keys that refer to existing fields.
TEST(DictLayout, RecordsAreCoveredWithoutOverlap)
{
    for (int id = 0; id < kTableCount; ++id) {
        const TableLayout& t = Layout(static_cast<TableId>(id));
        std::set<std::string> names;
        for (const FieldLayout& f : t.fields) {
            // A dBASE field descriptor has room for a name of 10 characters.
            EXPECT_LE(f.dbfName.size(), 10u) << t.name << " " << f.dbfName;
            EXPECT_TRUE(names.insert(f.dbfName).second) << t.name << " " << f.dbfName;
        }
        // Without a fixed record length there are no bytes to hand out; the key check at the end
        // of the loop is skipped for such a table too.
        if (t.recordLength == 0) continue;
        // Every byte belongs to at most one field; only FILELOC's byte 47 to none.
        std::vector<int> owner(static_cast<std::size_t>(t.recordLength), 0);
        // Field numbers start at 1 while the vector starts at 0, hence n - 1. The post-increment
        // tests and claims a byte in one step: a second field on the same byte finds 1 instead of
        // 0.
        for (std::size_t n = 1; n <= t.fields.size(); ++n)
            for (int b = 0; b < t.recWidthOf(static_cast<int>(n), t.recordLength); ++b)
                EXPECT_EQ(owner[t.fields[n - 1].recOffset + b]++, 0) << t.name << " field " << n;
        const auto gaps = std::count(owner.begin(), owner.end(), 0);
        EXPECT_EQ(gaps, t.id == TableId::Loc ? 1 : 0) << t.name;
        for (const KeyLayout& k : t.keys)
            for (int field : k.fields) EXPECT_NE(t.field(field), nullptr) << t.name;
    }
    // Two fields come before the segments, then eight items of 24 segments each: 2 + 8 * 24 = 194.
    EXPECT_EQ(Layout(TableId::Key).fields.size(), 194u);
    // Field 7 takes whatever the record has left: it starts at 177, so 214 bytes leave 37 and 218
    // leave 41.
    EXPECT_EQ(Layout(TableId::Loc).recWidthOf(7, 214), 37);
    EXPECT_EQ(Layout(TableId::Loc).recWidthOf(7, 218), 41);
    // Segment items by field number: key name, key number, field name, flags 6 to 10.
    EXPECT_EQ(KeySegmentField(1, 3), 3);
    // The items lie in blocks of 24, so the number is 2 + (item - 3) * 24 + segment. Segment 24 of
    // item 3 gives 26, and segment 1 of item 4 follows with 27.
    EXPECT_EQ(KeySegmentField(24, 3), 26);
    EXPECT_EQ(KeySegmentField(1, 4), 27);
    EXPECT_EQ(KeySegmentField(1, 5), 51);
    EXPECT_EQ(KeySegmentField(1, 6), 75);
    EXPECT_EQ(KeySegmentField(24, 10), 194);
    // A segment past the 24th gives 0, which is no field number; callers must check for it before
    // they subtract 1 to index the fields.
    EXPECT_EQ(KeySegmentField(25, 3), 0);
    EXPECT_EQ(Layout(TableId::Key).fields[KeySegmentField(2, 4) - 1].recOffset, 372);
    EXPECT_EQ(Layout(TableId::Key).fields[KeySegmentField(3, 10) - 1].recOffset, 876);
}

// Ties the catalogue to the numbers listed here. A number added to the list needs a text, and a
// text that takes a name must also be entered in the second list.
TEST(ErrmsgCatalogue, HoldsEveryNumberTheRuntimeReports)
{
    // Warnings, fatal errors, the questions of the data-file manager and the month names.
    const std::vector<int> used = {
        0,   9,   19,  22,  24,  25,  26,  27,  28,  30,  31,  32,  39,  40,  41,  42,
        43,  44,  45,  46,  48,  51,  53,  58,  59,  60,  62,  65,  66,  69,  82,  93,
        94,  95,  96,  97,  98,  99,  100, 101, 102, 103, 104, 105, 106, 107, 108, 109,
        114, 116, 119, 121, 123, 125, 126, 128, 129, 135, 138, 143, 145, 146, 155, 156,
        157, 261, 263, 265, 266, 267, 272, 276, 400, 401, 403, 404, 406, 407, 408, 409,
        410, 412, 414, 415, 416, 417, 419, 420, 421, 422, 423, 424, 425, 426};
    std::set<int> numbers;
    // Starts below 0 because 0 is itself a message number.
    int previous = -1;
    for (const CatalogueMessage& m : DefaultMessages()) {
        // Strictly rising numbers rule out duplicates as well as disorder.
        EXPECT_GT(m.number, previous) << "in order, each once";
        previous = m.number;
        numbers.insert(m.number);
        EXPECT_FALSE(m.text.empty()) << m.number;
        EXPECT_LE(m.text.size(), kMessageWidth) << m.number;
        // The @ is the place where a name goes in, and a text may have one such place at most.
        EXPECT_LE(std::count(m.text.begin(), m.text.end(), '@'), 1) << m.number;
    }
    for (int n : used) EXPECT_TRUE(numbers.count(n)) << "no text for " << n;
    // Named reports put a name in; the questions put the file in.
    const std::set<int> named = {19,  30,  32,  42,  44,  45,  46,  48,  51,  59,
                                 82,  106, 107, 126, 128, 135, 263, 265, 266, 272};
    // Compares in both directions: a listed number without @ fails, and so does a text with @
    // whose number is not listed.
    for (const CatalogueMessage& m : DefaultMessages())
        EXPECT_EQ(m.text.find('@') != std::string_view::npos, named.count(m.number) == 1) << m.number;
}

TEST(DictBuilder, RefusesDescriptionsItCannotServe)
{
    struct Case {
        const char* text;
        const char* error;
    };
    // A fault in one line is reported at that line. One that shows only when the block is looked
    // at as a whole, such as a gap in the key numbers, a missing END or no FIELD, is reported at
    // the FILE line. Field and key names must be unique across files, not just within one.
    for (const Case& c : {
             Case{"FILE CUST\nFIELD CUSTNO A 6\nKEY K1 1 CUSTNO\nKEY K3 3 CUSTNO\nEND\n",
                  "line 1: the key numbers of CUST must run from 1 without gaps: 2 is missing"},
             Case{"FILE CUST\nFIELD CUSTNO A 6\nKEY K1 1 NAME\nEND\n",
                  "line 3: the key K1 names NAME, which is no field of CUST"},
             Case{"FILE CUST\nFIELD CUSTNO A 6\nKEY K1 1 CUSTNO\nKEY K2 1 CUSTNO\nEND\n",
                  "line 4: key number 1 of CUST is taken by K1"},
             Case{"FILE CUST\nFIELD CUSTNO A 6\nEND\nFILE ORD\nFIELD CUSTNO A 6\nEND\n",
                  "line 5: the field CUSTNO is defined twice"},
             Case{"FILE CUST\nFIELD CUSTNO A 6\nKEY K1 1 CUSTNO\nEND\nFILE ORD\nFIELD ORDNO A 6\n"
                  "KEY K1 1 ORDNO\nEND\n",
                  "line 7: the key K1 is defined twice"},
             Case{"FILE CUSTOMERS\n", "line 1: FILE needs an FD name of 1 to 8 letters"},
             Case{"FILE CUST\nFIELD CUSTOMERNUMBER_1 A 6\n", "line 2: the field name"},
             Case{"FILE CUST\nFIELD CUSTNO X 6\n", "line 2: the type of CUSTNO must be one of"},
             Case{"FILE CUST\nFIELD CUSTNO A 0\n", "line 2: the size of CUSTNO"},
             Case{"FILE CUST\nFIELD CUSTNO A 6\nFIELD CUSTOMERNAM A 6\nEND\n",
                  "line 3: the field CUSTOMERNAM needs a dBASE name of at most 10"},
             Case{"FILE CUST\nFIELD CUSTNO A 6\n", "line 1: FILE CUST has no END"},
             Case{"FILE CUST\nFIELD A A 6\nFIELD B A 6 DBF A\nEND\n",
                  "line 3: the dBASE name A is taken twice in CUST"},
             Case{"FILE CUST\nFIELD BIG A 40000\nFIELD MORE A 30000\nEND\n",
                  "line 3: the record of CUST grows past 65535 bytes"},
             Case{"END\n", "line 1: END without FILE"},
             Case{"KEY K1 1 A\n", "line 1: KEY outside FILE"},
             Case{"MESSAGE 70000 text\n", "line 1: MESSAGE needs a number"},
             Case{"STORE NOSUCH.RUN\n", "line 1: the file to store cannot be read"},
             Case{"FILE CUST\nKIND Q\n", "line 2: KIND must be one of"},
             Case{"FILE CUST\nEND\n", "line 1: FILE CUST has no FIELD"},
             Case{"PROGRAM X\n", "line 1: a line starts with"},
         }) {
        std::string error;
        EXPECT_FALSE(ParseDictionaryDescription(c.text, "/nonexistent", error)) << c.text;
        // rfind with position 0 is a test for a prefix, so an expected text may stop before the
        // details of the message.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << "\n-> " << error;
    }
    std::string error;
    // A folder is no file to store, not an empty one.
    EXPECT_FALSE(ParseDictionaryDescription("STORE tmp\n", "/", error));
    // The second argument is the folder that STORE names are resolved against, so "tmp" under "/"
    // is the folder /tmp.
    EXPECT_EQ(error, "line 1: the file to store cannot be read: tmp: it is a folder");
    EXPECT_TRUE(ParseDictionaryDescription("FILE CUST\nFIELD CUSTNO A 6\nEND\n# comment\n; too\n\n",
                                           "/nonexistent", error))
        << error;
    // Twenty-five segments do not fit the 24 of FILEKEY.
    std::string many = "FILE CUST\nFIELD F A 1\n";
    // The key numbers run from 1 without a gap and the names differ, so the number of segments is
    // the only thing left to refuse.
    for (int k = 1; k <= 25; ++k) many += "KEY K" + std::to_string(k) + " " + std::to_string(k) + " F\n";
    EXPECT_FALSE(ParseDictionaryDescription(many + "END\n", "/nonexistent", error));
    EXPECT_EQ(error, "line 1: the keys of CUST have more than 24 fields");
}

TEST(DictBuilder, ReadsWhatItIsGiven)
{
    std::string error;
    // Keywords and names are given in lower case and must come back in upper case. The location
    // and the message text keep their case, and the blanks after the location are dropped.
    const auto d = ParseDictionaryDescription(
        "file cust\n  location C:\\My Data\\  \n  name customer\n  extension c01\n  kind b\n"
        "  field custno a 6 dict\n  field qty n 6 2 array 3 dbf quantity\n"
        "  key custkey 1 custno duplicates descending modifiable ignorecase noempty\nend\n"
        "field zip a 10\nmessage 7 Keep  this @ text\\nas it is\n",
        "/nonexistent", error);
    // Stops here on failure, since the lines below dereference the result.
    ASSERT_TRUE(d) << error;
    ASSERT_EQ(d->files.size(), 1u);
    const FileDescription& f = d->files[0];
    EXPECT_EQ(f.fdName, "CUST");
    EXPECT_EQ(f.location, "C:\\My Data\\");
    EXPECT_EQ(f.fileName, "CUSTOMER");
    EXPECT_EQ(f.extension, "C01");
    EXPECT_EQ(f.kind, 'B');
    ASSERT_EQ(f.fields.size(), 2u);
    EXPECT_TRUE(f.fields[0].dictFlag);
    // In "n 6 2 array 3 dbf quantity" the two numbers are size and decimals, and the words after
    // them may follow in one line.
    EXPECT_EQ(f.fields[1].type, 'N');
    EXPECT_EQ(f.fields[1].size, 6);
    EXPECT_EQ(f.fields[1].decimals, 2);
    EXPECT_EQ(f.fields[1].elements, 3);
    EXPECT_EQ(f.fields[1].dbfName, "QUANTITY");
    ASSERT_EQ(f.keys.size(), 1u);
    const KeyDescription& k = f.keys[0];
    // The five words after the key's field each set a flag of their own.
    EXPECT_TRUE(k.duplicates && k.descending && k.modifiable && k.ignoreCase && k.leaveOutEmpty);
    EXPECT_EQ(k.fields, std::vector<std::string>{"CUSTNO"});
    // A FIELD line after END belongs to no file and is kept in a separate list.
    ASSERT_EQ(d->freeFields.size(), 1u);
    EXPECT_EQ(d->freeFields[0].name, "ZIP");
    // The double blank survives, and the backslash and n stay two characters: the parser does not
    // turn them into a line break.
    EXPECT_EQ(d->messages.at(7), "Keep  this @ text\\nas it is");
}

}  // namespace
}  // namespace qel::dict

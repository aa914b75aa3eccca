// The files we write must read back through an independent dBASE reader, and files that
// lie about their sizes must be refused.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>

#include "data/dbase/dbf_file.h"
#include "data/dbase/table_api.h"
#include "table_test_support.h"

namespace qel {
namespace {

using test::TableTest;

// Runs a shell command and returns what it printed. An empty string also stands for a pipe that
// could not be opened, and the exit status is dropped, so the caller can judge the run only by its
// text.
std::string RunCommand(const std::string& command)
{
    std::string out;
    // The deleter is pclose, which closes the pipe and waits for the child to end. A unique_ptr
    // skips its deleter for a null pointer, so the early return below closes nothing.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe) return out;
    // The block is not null-terminated, so the loop appends exactly the n bytes read; fread gives
    // 0 at the end of the output or on an error, and either ends the loop.
    char buf[4096];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe.get())) out.append(buf, n);
    return out;
}

TEST_F(TableTest, IndependentReaderReadsEveryFieldTypeDeletedRecordsAndMemos)
{
    const std::string file = path("PARTS.DBF");
    Data4 d = d4create(ctx, file,
                       {{"NAME", 'C', 12, 0},
                        {"QTY", 'N', 7, 2},
                        {"RATE", 'F', 10, 3},
                        {"DUE", 'D', 8, 0},
                        {"OK", 'L', 1, 0},
                        {"NOTES", 'M', 10, 0}},
                       {});
    ASSERT_NE(d, 0u);
    struct Row {
        const char* name;
        double qty, rate;
        long julian;  // 0: blank date
        const char* ok;
        const char* notes;
        bool deleted;
    };
    const Row rows[] = {
        {"Bolt", 12.5, -3.125, 2460311, "T", "first memo\r\nsecond line", false},
        {"Nut \xE9t\xE9", -0.25, 0, 0, "F", "", true},
        // 99999.99 overflows N(7,2): the field is filled with "*", which reads as no value.
        // 99999.99 overflows N(7,2): the field fills with "*", which reads as no value.
        {"Washer", 99999.99, 1234.5, 2415386, "?", "", false},
    };
    // "name" is asked for in lower case though the field was created as NAME, so the lookup has to
    // ignore case.
    const Field4 name = d4field(d, "name"), qty = d4field(d, "QTY"), rate = d4field(d, "RATE"),
                 due = d4field(d, "DUE"), ok = d4field(d, "OK"), notes = d4field(d, "NOTES");
    // Only the Washer row stores this memo, picked below by the first letter of its name; the
    // other rows store their own notes.
    std::string longMemo(1500, 'x');
    for (const Row& r : rows) {
        ASSERT_EQ(d4appendStart(d, 0), 0);
        d4blank(d);
        f4assign(name, r.name);
        f4assignDouble(qty, r.qty);
        f4assignDouble(rate, r.rate);
        f4assignLong(due, r.julian);
        f4assign(ok, r.ok);
        f4memoAssign(notes, r.name[0] == 'W' ? longMemo : std::string(r.notes));
        // The mark goes into the record buffer before the append. It must not carry over to the
        // next record: Washer follows the deleted Nut and is expected among the live ones.
        if (r.deleted) d4delete(d);
        ASSERT_EQ(d4append(d), 0);
    }
    // The table is closed first, because another process reads the files next.
    ASSERT_EQ(d4close(d), 0);

    // Lists the live records before the deleted ones, which is why Nut comes last in the expected
    // text although it was appended second.
    const std::string script =
        "import dbfread, json, sys\n"
        "t = dbfread.DBF(sys.argv[1], load=True, encoding='cp1252')\n"
        "out = []\n"
        "for deleted, recs in ((False, t.records), (True, t.deleted)):\n"
        "    for r in recs:\n"
        "        out.append([deleted, r['NAME'], r['QTY'], r['RATE'],\n"
        "                    r['DUE'].isoformat() if r['DUE'] else None, r['OK'],\n"
        "                    r['NOTES']])\n"
        "print(json.dumps(out, ensure_ascii=True))\n";
    const std::string scriptPath = path("read.py");
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // script before Python starts.
    std::ofstream(scriptPath) << script;
    // Standard error is merged into the output, so a missing dbfread module or a traceback shows
    // up in the failed comparison.
    const std::string got = RunCommand("/usr/bin/python3 " + scriptPath + " " + file + " 2>&1");
    EXPECT_EQ(got,
              "[[false, \"Bolt\", 12.5, -3.125, \"2024-01-01\", true, \"first memo\\r\\nsecond "
              "line\"], [false, \"Washer\", null, 1234.5, \"1901-01-01\", null, \"" +
                  longMemo +
                  "\"], [true, \"Nut \\u00e9t\\u00e9\", -0.25, 0.0, null, false, "
                  "null]]\n");
}

TEST_F(TableTest, WrittenHeaderKeepsTheIndexFlagClearAndTheCodePage)
{
    const std::string file = path("FLAG.DBF");
    // The table is created with a tag, so the clear flag at byte 28 is checked on a table that
    // does have an index.
    Data4 d = d4create(ctx, file, {{"A", 'C', 5, 0}}, {{"A", "A", "", false, false}});
    ASSERT_NE(d, 0u);
    ASSERT_EQ(d4close(d), 0);
    std::ifstream in(file, std::ios::binary);
    std::string header(32, '\0');
    in.read(header.data(), 32);
    EXPECT_EQ(header[0], 0x03);
    EXPECT_EQ(header[28], 0);
    EXPECT_EQ(header[29], 0x03);
}

// A small valid table to damage: one C(4) field and two records.
std::string SmallTable()
{
    std::string h(32, '\0');
    h[0] = 0x03;
    h[4] = 2;   // records
    // 65 is the 32-byte header, one 32-byte descriptor and the 0x0D that ends the descriptors.
    h[8] = 65;  // header length
    // 5 is one byte for the deletion mark and four for NAME.
    h[10] = 5;  // record length
    std::string d(32, '\0');
    d.replace(0, 4, "NAME");
    d[11] = 'C';
    d[16] = 4;
    // Each record starts with a blank, the mark of a live record. The whole file is 32 + 32 + 1 +
    // 10 + 1 = 76 bytes.
    return h + d + "\x0D" + " abcd efgh" + "\x1A";
}

TEST_F(TableTest, DamagedHeadersAreRefusedWithAnErrorCode)
{
    struct Case {
        const char* what;
        std::size_t at;
        char value;
    };
    // Each case changes one byte of the valid table. Three records would need 65 + 3 * 5 = 80 of
    // the 76 bytes; 0x10 in the high byte at 9 makes the header length 0x1041, or 4161.
    const Case cases[] = {
        {"unknown version", 0, 0x42},
        {"record count past the end", 4, 3},
        {"header length past the end", 9, 0x10},
        {"header length too short", 8, 20},
        {"record length not the field sum", 10, 6},
        {"unknown field type", 32 + 11, 'Q'},
        {"zero-width field", 32 + 16, 0},
        {"descriptor end missing", 64, 'X'},
    };
    // The undamaged table has to open, otherwise the refusals below would prove nothing about the
    // changed byte.
    ASSERT_NE(d4open(ctx,
                     [&] {
                         std::ofstream(path("OK.DBF"), std::ios::binary) << SmallTable();
                         return path("OK.DBF");
                     }()),
              0u);
    for (const Case& c : cases) {
        std::string bytes = SmallTable();
        bytes[c.at] = c.value;
        // The offsets in the cases all differ, so each damaged table gets a file of its own.
        const std::string file = path(std::string("BAD") + std::to_string(c.at) + ".DBF");
        std::ofstream(file, std::ios::binary) << bytes;
        // The call sets the code and returns the one before it. Clearing it here keeps an older
        // error from passing for this open's.
        code4errorCode(ctx, 0);
        EXPECT_EQ(d4open(ctx, file), 0u) << c.what;
        EXPECT_LT(code4errorCode(ctx, 0), 0) << c.what;
    }
    // A memo field pointing past the end of its memo file reads as an error, not a crash.
    Data4 d = d4create(ctx, path("M.DBF"), {{"T", 'M', 10, 0}}, {});
    d4appendStart(d, 0);
    f4assign(d4fieldJ(d, 1), "text");
    ASSERT_EQ(d4append(d), 0);
    // Overwrites the ten-character memo reference in the record buffer; the + 1 steps over the
    // deletion mark.
    ProgramMemory().writeBytes(
        d4recordLow(d) + 1,
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>("    999999"), 10));
    // Marks the buffer as unchanged, so the bad reference is not written to the table.
    d4changed(d, 0);
    code4errorCode(ctx, 0);
    EXPECT_EQ(f4memoStr(d4fieldJ(d, 1)), "");
    EXPECT_EQ(code4errorCode(ctx, 0), table::kErrMemo);
}

TEST(FieldTexts, NumbersDatesAndOverflow)
{
    EXPECT_EQ(FormatNumber(12.345, 8, 2), "   12.35");  // 12.345 is 12.3450000000000006
    // A negative number that rounds to zero loses its minus sign.
    EXPECT_EQ(FormatNumber(-0.001, 5, 2), " 0.00");
    EXPECT_EQ(FormatNumber(123456, 5, 0), "*****");
    // Leading blanks are skipped and parsing stops at the first character that cannot belong to
    // the number.
    EXPECT_EQ(ParseNumber("  -12.5xyz"), -12.5);
    EXPECT_EQ(ParseNumber("     "), 0);
    EXPECT_EQ(JulianFromDateText("20240101"), 2460311);
    // February 30 is no date and gives 0, the same value as a blank date.
    EXPECT_EQ(JulianFromDateText("20240230"), 0);
    EXPECT_EQ(JulianFromDateText("        "), 0);
    EXPECT_EQ(DateTextFromJulian(2460311), "20240101");
    EXPECT_EQ(date4assignLow(0), "        ");
    EXPECT_EQ(date4assignLow(2415021), "19000101");
}

}  // namespace
}  // namespace qel

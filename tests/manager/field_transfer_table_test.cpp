// Value transfer into fields bound to a table: what a control's text becomes in the table's
// own field types, through the data layer's field access as the runtime installs it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "core/program/program.h"
#include "core/shared/runtime_services.h"
#include "core/values/values.h"
#include "core/vm/field_transfer.h"
#include "data/dbase/table_api.h"
#include "data/manager/value_services.h"
#include "tests/support/program_builder.h"
#include "tests/support/scripted_dialogs.h"

namespace qel {
namespace {

// Every test gets a new table in a folder of its own, with one blank record and a program field
// bound to each table field. Stores go through the program field, and Raw reads back what the
// table holds.
class TableFieldTransferTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
        // pointer to a literal.
        char folder[] = "/tmp/qel-transfer-XXXXXX";
        ASSERT_NE(::mkdtemp(folder), nullptr);
        dir_ = folder;
        ctx_ = code4initP();
        code4safety(ctx_, 0);
        table_ = d4create(ctx_, (dir_ / "T.DBF").string(),
                          {{"NAME", 'C', 8, 0}, {"DUE", 'D', 8, 0}, {"DONE", 'L', 1, 0},
                           {"PRICE", 'N', 8, 2}, {"RATE", 'F', 10, 3}, {"NOTE", 'M', 10, 0}},
                          {});
        ASSERT_NE(table_, 0u);
        // The field functions work on the current record, so one blank record is appended for them
        // to fill.
        d4appendStart(table_, 0);
        d4append(table_);
        services_->values = &values_;
        b_.program().formProgram = true;
        SetCurrentProgram(&b_.program());
        Bind("NAME", 'A', 8);
        // The program shows a date in 10 characters, as 03/15/2024, while the table keeps it in 8,
        // as 20240315. The widths differ on purpose.
        Bind("DUE", 'D', 10);
        Bind("DONE", 'L', 1);
        Bind("PRICE", 'N', 8, 2);
        Bind("RATE", 'N', 10, 3);
        Bind("NOTE", 'M', 10);
    }
    void TearDown() override
    {
        // The order matters: the current program is cleared while b_ still exists, the table is
        // closed before its context goes, and the folder is removed once nothing in it is open.
        SetCurrentProgram(nullptr);
        d4close(table_);
        code4initUndo(ctx_);
        std::filesystem::remove_all(dir_);
    }

    // A program field bound to the table's field of the same name.
    void Bind(std::string_view name, char type, int32_t dispLen, uint8_t decimals = 0)
    {
        const int32_t ref = b_.Field(name, type, dispLen, decimals);
        // This is a copy of the entry, so the binding takes effect only when PutEntry writes it
        // back.
        TFieldEntry e = b_.Entry(ref);
        e.tableBound = 1;
        e.tableField = d4field(table_, name);
        e.tableId = table_;
        b_.PutEntry(ref, e);
    }
    FieldLink Link(std::string_view name)
    {
        FieldLink link;
        // A negative result means the name was not found. ASSERT cannot be used in a function that
        // returns a value, so the link is returned even then and the test is marked as failed.
        EXPECT_GE(LookupField(b_.program(), name, link), 0);
        return link;
    }
    std::string Raw(std::string_view name) { return f4str(d4field(table_, name)); }

    ScopedDialogs dialogs_;
    ServicesScope services_;
    files::DataValueServices values_;
    test::ProgramBuilder b_;
    std::filesystem::path dir_;
    Code4 ctx_ = 0;
    Data4 table_ = 0;
};

TEST_F(TableFieldTransferTest, TextsStoreByTheTablesFieldTypes)
{
    EXPECT_EQ(StoreTextToField(Link("NAME"), "Jones"), "Jones");
    EXPECT_EQ(Raw("NAME"), "Jones   ");

    EXPECT_EQ(StoreTextToField(Link("DUE"), "03/15/2024"), "03/15/2024");
    EXPECT_EQ(Raw("DUE"), "20240315");
    // f4long gives a date as a Julian day number, while DayNumberOf counts from another day zero,
    // so the constant bridges the two.
    EXPECT_EQ(f4long(d4field(table_, "DUE")), *DayNumberOf(2024, 3, 15) + kJulianDayOfDayZero);
    EXPECT_EQ(StoreTextToField(Link("DUE"), "02/30/2024"), "ERR");
    EXPECT_EQ(StoreTextToField(Link("DUE"), "xx"), "ERR");
    EXPECT_EQ(Raw("DUE"), "20240315") << "a refused date leaves the field";

    EXPECT_EQ(StoreTextToField(Link("DONE"), "T"), "T");
    EXPECT_EQ(Raw("DONE"), "T");
    // Empty text comes back as empty, but the logical field has no empty state here and stores F.
    EXPECT_EQ(StoreTextToField(Link("DONE"), ""), "");
    EXPECT_EQ(Raw("DONE"), "F");

    // A price keeps its decimals; the original would have refused it as no integer.
    EXPECT_EQ(StoreTextToField(Link("PRICE"), "12.50"), "12.50");
    EXPECT_EQ(Raw("PRICE"), "   12.50");
    // The caller gets its text back unchanged, while the field rounds to its three decimals:
    // 1.2346 is stored as 1.235.
    EXPECT_EQ(StoreTextToField(Link("RATE"), "1.2346"), "1.2346");
    EXPECT_DOUBLE_EQ(f4double2(d4field(table_, "RATE")), 1.235);
    EXPECT_EQ(StoreTextToField(Link("RATE"), "abc"), "abc");
    EXPECT_EQ(f4double2(d4field(table_, "RATE")), 0.0) << "a float field takes 0 for no number";

    EXPECT_EQ(StoreTextToField(Link("NOTE"), "a memo"), "a memo");
    // A memo's text is kept outside the record, so it is read with f4memoStr and not through Raw.
    EXPECT_EQ(f4memoStr(d4field(table_, "NOTE")), "a memo");
    EXPECT_TRUE(dialogs_->boxes().empty());
}

TEST_F(TableFieldTransferTest, ANumberFieldRefusesTextThatIsNoNumber)
{
    // A known value goes in first, so that the last check can tell a refused text from a field
    // that was cleared.
    StoreTextToField(Link("PRICE"), "3.25");
    dialogs_->answer(IDOK);
    EXPECT_EQ(StoreTextToField(Link("PRICE"), "12x"), "12x");
    ASSERT_EQ(dialogs_->boxes().size(), 1u);
    EXPECT_EQ(dialogs_->boxes()[0].text, "'12x' is not a valid number");
    EXPECT_EQ(Raw("PRICE"), "    3.25") << "nothing was stored";
}

// A table's number fields take what their width holds, as the field's descriptor gives it.
TEST_F(TableFieldTransferTest, NumberTextsTheTablesFieldsCannotHold)
{
    // The text 99999.99 fills the width of 8 exactly. With its sign, -12345678 needs 9 characters
    // and is too wide.
    EXPECT_EQ(NumberTextFit(Link("PRICE"), "99999.99"), NumberFit::kTaken);
    EXPECT_EQ(NumberTextFit(Link("PRICE"), "-12345678"), NumberFit::kTooWide);
    EXPECT_EQ(NumberTextFit(Link("RATE"), "12x"), NumberFit::kNotANumber);
    EXPECT_EQ(NumberTextFit(Link("NAME"), "12x"), NumberFit::kTaken);
    EXPECT_TRUE(dialogs_->boxes().empty());
}

TEST_F(TableFieldTransferTest, NumbersAndTimesStoreByTheTablesFieldTypes)
{
    // The number comes back as given, and only the stored one is rounded to two decimals, from
    // 7.126 to 7.13.
    EXPECT_EQ(StoreNumberToField(Link("PRICE"), 7.126), 7.126);
    EXPECT_EQ(Raw("PRICE"), "    7.13");
    TimeEnterSettings elapsed{4, true};
    // One minute and 2.50 seconds make 62.50 seconds, which PRICE keeps with its decimals. RATE
    // has room for them too, yet below it receives 62.
    EXPECT_EQ(StoreTimeEnterToField(elapsed, Link("PRICE"), "00:01:02.50"), "00:01:02.50");
    EXPECT_EQ(Raw("PRICE"), "   62.50");
    StoreTimeEnterToField(elapsed, Link("RATE"), "00:01:02.50");
    EXPECT_EQ(f4double2(d4field(table_, "RATE")), 62.0) << "any other field: whole seconds";
}

}  // namespace
}  // namespace qel

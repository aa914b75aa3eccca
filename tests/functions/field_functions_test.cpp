// The field functions over fields that the source programs cannot make: fields bound to a
// table, whose elements are the table's fields by position.
#include <gtest/gtest.h>

#include <string>

#include "core/program/program.h"
#include "tests/compiler/source_programs.h"
#include "tests/support/fake_value_services.h"

namespace qel {
namespace {

class FieldFunctionsTest : public test::SourceProgramTest {
protected:
    // Binds the program field to the table's fields from `position` on.
    void BindToTable(const std::string& name, uint32_t table, int32_t position)
    {
        const int32_t index = program().FindFieldIndex(name);
        ASSERT_GE(index, 0) << name;
        TFieldEntry e;
        ASSERT_TRUE(program().GetFieldEntryAt(index, e));
        e.tableBound = 1;
        e.tableId = table;
        e.tableFieldPos = position;
        e.tableField = values_.TableFieldAt(table, position);
        ASSERT_TRUE(program().PutFieldEntry(index * program().FieldEntrySize(), e));
    }

    test::FakeValueServices values_;
};

TEST_F(FieldFunctionsTest, AnElementOfATableArrayIsTheTablesFieldAtItsPosition)
{
    ASSERT_TRUE(Compile({"DEFINE ROWS TYPE A SIZE 8 ARRAY 3", "QUIT"}));
    Run();
    BindToTable("ROWS", 7, 4);
    values_.fields[values_.TableFieldAt(7, 4)].text = "FIRST";
    values_.fields[values_.TableFieldAt(7, 5)].text = "SECOND";
    values_.fields[values_.TableFieldAt(7, 6)].text = "THIRD";
    EXPECT_EQ(ValueOf("AEV(ROWS, 0)"), "FIRST");
    EXPECT_EQ(ValueOf("AEV(ROWS, 2)"), "SECOND");
    EXPECT_EQ(ValueOf("AEV(ROWS, 3)"), ValueOf("ROWS[3]"));
}

}  // namespace
}  // namespace qel

/*
 * Takes the place of the runtime's value services while the object lives, so that code under test
 * works on maps instead of real tables and memo files. Calls that change something log a line
 * before they act; the reading ones log nothing. The Assign methods and the readers in the header
 * meet on the field handle, which BindField puts into a program's field entry.
 */
#include "tests/support/fake_value_services.h"
#include "core/program/program.h"
#include "core/shared/runtime_services.h"

#include <cstdio>

namespace qel::test {

FakeValueServices::FakeValueServices()
{
    Services().values = this;
}

FakeValueServices::~FakeValueServices()
{
    // Puts the defaults back, not what was installed before, so the lives of two fakes must not
    // overlap.
    Services().values = &DefaultValueServices();
}

bool FakeValueServices::BindField(TPrgData& program, std::string_view name, uint32_t table,
                                  int32_t position)
{
    const int32_t index = program.FindFieldIndex(name);
    TFieldEntry e;
    if (index < 0 || !program.GetFieldEntryAt(index, e)) return false;
    // The entry is a copy, changed here and written back below. Table 2 and position 3 give the
    // handle 2003; position 0 gives 0.
    e.tableBound = 1;
    e.tableId = table;
    e.tableFieldPos = position;
    e.tableField = TableFieldAt(table, position);
    return program.PutFieldEntryAt(index, e);
}

std::string FakeValueServices::ReadMemo(const TFldDesc& field)
{
    const auto it = memos.find({int32_t{field.fileHandle}, int32_t{field.memoIndex}});
    return it == memos.end() ? std::string() : it->second;
}

std::optional<int32_t> FakeValueServices::AddMemoField(const TFldDesc& field)
{
    // Logged before the refusal, so a refused call shows up too.
    calls.push_back("AddMemoField " + std::to_string(field.fileHandle));
    if (!nextMemoIndex) return std::nullopt;
    return (*nextMemoIndex)++;
}

void FakeValueServices::SetMemoText(int32_t fileHandle, int32_t memoIndex, std::string_view text)
{
    calls.push_back("SetMemoText " + std::to_string(fileHandle) + " " + std::to_string(memoIndex) +
                    " " + std::string(text));
    memos[{fileHandle, memoIndex}] = std::string(text);
}

void FakeValueServices::AssignTableText(uint32_t field, std::string_view text)
{
    calls.push_back("AssignTableText " + std::to_string(field) + " " + std::string(text));
    fields[field].text = std::string(text);
}

void FakeValueServices::AssignTableInt(uint32_t field, int32_t value)
{
    calls.push_back("AssignTableInt " + std::to_string(field) + " " + std::to_string(value));
    fields[field].integer = value;
}

void FakeValueServices::AssignTableReal(uint32_t field, double value)
{
    char buf[64];
    // Seventeen significant digits tell any two doubles apart; 0.1 is logged as
    // 0.10000000000000001.
    std::snprintf(buf, sizeof buf, "%.17g", value);
    calls.push_back("AssignTableReal " + std::to_string(field) + " " + buf);
    fields[field].real = value;
}

void FakeValueServices::AssignTableDate(uint32_t field, int32_t julianDay)
{
    calls.push_back("AssignTableDate " + std::to_string(field) + " " + std::to_string(julianDay));
    // Shares the integer slot, so TableFieldInt reads the day back.
    fields[field].integer = julianDay;
}

void FakeValueServices::AssignTableMemo(uint32_t field, std::string_view text)
{
    calls.push_back("AssignTableMemo " + std::to_string(field) + " " + std::string(text));
    fields[field].memo = std::string(text);
}

}  // namespace qel::test

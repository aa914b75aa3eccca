// Table fields through the table engine, memos through the data-file manager. See
// value_services.h.
#include "data/manager/value_services.h"

#include "core/shared/runtime_services.h"
#include "data/dbase/table_api.h"
#include "data/manager/data_manager.h"

namespace qel::files {

std::string DataValueServices::ReadMemo(const TFldDesc& field)
{
    // The manager is asked for at each call and no pointer to it is kept here, so a manager set up
    // or taken away between calls is noticed.
    TBtrv* m = Services().dataManager;
    return m != nullptr ? m->ReadMemo(field) : std::string();
}

std::optional<int32_t> DataValueServices::AddMemoField(const TFldDesc& field)
{
    TBtrv* m = Services().dataManager;
    // The empty optional keeps "no manager" apart from an index of 0.
    return m != nullptr ? m->AddMemoField(field) : std::nullopt;
}

void DataValueServices::SetMemoText(int32_t fileHandle, int32_t memoIndex, std::string_view text)
{
    // With no manager the text is dropped, and the void return gives the caller no sign of it.
    if (TBtrv* m = Services().dataManager) m->SetMemoText(fileHandle, memoIndex, text);
}

std::string DataValueServices::TableFieldText(uint32_t field)
{
    return f4str(field);
}

int32_t DataValueServices::TableFieldInt(uint32_t field)
{
    // A date field gives its Julian day, a blank one 0.
    return static_cast<int32_t>(f4long(field));
}

double DataValueServices::TableFieldReal(uint32_t field)
{
    return f4double2(field);
}

std::string DataValueServices::TableMemoText(uint32_t field)
{
    return f4memoStr(field);
}

void DataValueServices::AssignTableText(uint32_t field, std::string_view text)
{
    f4assign(field, text);
}

void DataValueServices::AssignTableInt(uint32_t field, int32_t value)
{
    f4assignLong(field, value);
}

void DataValueServices::AssignTableReal(uint32_t field, double value)
{
    f4assignDouble(field, value);
}

void DataValueServices::AssignTableDate(uint32_t field, int32_t julianDay)
{
    // date4assignLow turns the Julian day into the text that f4assign takes, so a date is stored
    // by the same engine call as AssignTableText.
    f4assign(field, date4assignLow(julianDay));
}

void DataValueServices::AssignTableMemo(uint32_t field, std::string_view text)
{
    f4memoAssign(field, text);
}

char DataValueServices::TableFieldType(uint32_t field)
{
    return static_cast<char>(f4type(field));
}

uint32_t DataValueServices::TableFieldAt(uint32_t table, int32_t position)
{
    // Positions count from 1: zero and negative ones give 0 without reaching d4fieldJ.
    return position > 0 ? d4fieldJ(table, position) : 0;
}

}  // namespace qel::files

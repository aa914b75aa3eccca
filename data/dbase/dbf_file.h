// The DBF file layer: the header, the 32-byte field descriptors and fixed-width records of a
// standard dBASE table, read and written through one file descriptor.
//
// Invariants:
//  - An open DbfFile has passed every check on its header: a known version, a header
//    length that holds the descriptors and their 0x0D end, fields of known types with
//    widths that sum to the record length, and a record count whose records all lie inside
//    the file. Nothing read from the file is used before it is checked.
//  - Records are numbered from 1; record n lies at headerLength + (n - 1) * recordLength.
//  - The header byte 28 (production index flag) is always written as 0: the tags live in
//    our own store, which other dBASE tools must not try to read.
//  - Bytes 16..19 of the header hold the change epoch that the tag store's stamp is
//    compared with; other dBASE tools leave these reserved bytes alone.
//  - The layer knows nothing of tags, memos or positions: it moves whole records.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qel {

struct DbfField {
    std::string name;  // upper case, 1..10 characters
    char type = 'C';   // C N F D L M
    uint8_t length = 0;
    uint8_t decimals = 0;
    uint32_t offset = 0;  // from the start of the record (the deletion byte is offset 0)
};

// Which memo block layout the table's version byte asks for.
enum class MemoStyle { None, Dbase3, Dbase4 };

class DbfFile {
public:
    static constexpr uint32_t kMaxRecords = 0x7FFFFFFF;
    static constexpr uint8_t kCodePage1252 = 0x03;  // language driver: Windows ANSI

    ~DbfFile();
    DbfFile(const DbfFile&) = delete;
    DbfFile& operator=(const DbfFile&) = delete;

    // Checks a field list for create: names, types, widths and decimals. 0 or kErrField.
    static int checkFields(std::vector<DbfField>& fields);
    // Creates an empty table (replacing a file of the same name) and opens it.
    static int create(const std::string& path, std::vector<DbfField> fields,
                      std::unique_ptr<DbfFile>& out);
    static int open(const std::string& path, std::unique_ptr<DbfFile>& out);

    const std::vector<DbfField>& fields() const { return fields_; }
    // Field index by name, without regard to case; -1 when there is none.
    int fieldIndex(std::string_view name) const;
    uint32_t recordLength() const { return recordLength_; }
    uint32_t headerLength() const { return headerLength_; }
    uint32_t recordCount() const { return recordCount_; }
    MemoStyle memoStyle() const { return memoStyle_; }
    uint32_t epoch() const { return epoch_; }
    // The three date bytes of the last update, as a number for the stamp.
    uint32_t updateDate() const { return updateDate_; }

    // Re-reads the record count from the header (other writers append). 0 or an error.
    int refreshCount();
    int readRecord(uint32_t recno, std::span<uint8_t> out) const;
    int writeRecord(uint32_t recno, std::span<const uint8_t> in);
    int appendRecord(std::span<const uint8_t> in, uint32_t& recno);
    // Stores a new epoch and today's date in the header.
    int setEpoch(uint32_t epoch);
    // Cuts the table to its first `count` records (pack).
    int truncate(uint32_t count);

private:
    DbfFile() = default;
    int writeHeaderCounts();

    int fd_ = -1;
    std::vector<DbfField> fields_;
    uint32_t recordLength_ = 0;
    uint32_t headerLength_ = 0;
    uint32_t recordCount_ = 0;
    uint32_t epoch_ = 0;
    uint32_t updateDate_ = 0;
    uint8_t version_ = 0x03;
    MemoStyle memoStyle_ = MemoStyle::None;
};

// ---- Field texts ----------------------------------------------------------------------

// A number right-aligned in `length` characters with `decimals` places; all "*" when it
// does not fit (our documented choice for an overflowing assign).
std::string FormatNumber(double value, int length, int decimals);
// The number a field or key text holds: blanks around it are skipped, text after the
// number is ignored, and no number at all reads as 0.
double ParseNumber(std::string_view text);
// CCYYMMDD to a Julian day (day number + 2415019); 0 for blanks or a date that does not
// exist.
int32_t JulianFromDateText(std::string_view text);
// A Julian day to CCYYMMDD; 8 blanks for 0 or a day outside the calendar.
std::string DateTextFromJulian(int32_t julian);

}  // namespace qel

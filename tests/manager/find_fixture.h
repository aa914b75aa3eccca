// The fixture of the find tests: one five-record file in each engine, with keys over every
// kind of key field, and FINDV run through a wrapper of its handler that measures the
// temporary memory a find keeps; HoldRecord makes another user hold a record of STOCK.B.
//
//   PARTS.DBF (table, FD PART)        STOCK.B (record manager, FD STOCK)
//   id      name    qty price  made   id      name   qty count price made ok time byte
//   P00001  bolt    10  1.50   2020   P00001  bolt   10  ...
//   P00002  Nut     20  0.25   2021   P00002  Nut    20
//   P00003  screw   20  0.75   2019   P00003  screw  20
//   P00004  Washer  40  0.05   2022   P00004  Washer 40
//   P00005  rivet   50  2.00   2018   P00005  rivet  50
//
// Keys: 1 the id, 2 the quantity (duplicates; a save may change it); the table 3 the name
// ignoring case, 4 the date, 5 the price, 6 the flag; the record-manager file 3 flag + date +
// time, 4 the count, 5 the price, 6 the byte.
#pragma once

#include "tests/manager/manager_fixture.h"

namespace qel::test {

inline constexpr int kFindvOpcode = 26;

inline constexpr const char* kFindDictionary = R"(FILE PART
  NAME PARTS
  EXTENSION C
  KIND C
  LOCATION C:\
  FIELD PARTNO A 6
  FIELD PNAME  A 12
  FIELD PQTY   I 4
  FIELD PPRICE N 8 2
  FIELD MADE   D 8
  FIELD OK     L 1
  KEY PARTKEY  1 PARTNO
  KEY QTYKEY   2 PQTY DUPLICATES
  KEY NAMEKEY  3 PNAME IGNORECASE
  KEY MADEKEY  4 MADE
  KEY PRICEKEY 5 PPRICE
  KEY OKKEY    6 OK DUPLICATES
END
FILE STOCK
  NAME STOCK
  EXTENSION B
  KIND B
  LOCATION C:\
  FIELD SKU    A 6
  FIELD SNAME  A 12
  FIELD SQTY   I 4
  FIELD SCOUNT R 6
  FIELD SPRICE N 8 2
  FIELD SMADE  D 8
  FIELD SOK    L 1
  FIELD STIME  T 8
  FIELD SBYTE  B 3
  KEY SKUKEY   1 SKU
  KEY SQTYKEY  2 SQTY DUPLICATES
  KEY SMULTI   3 SOK SMADE STIME DUPLICATES
  KEY SCNTKEY  4 SCOUNT
  KEY SPRCKEY  5 SPRICE
  KEY SBYTEKEY 6 SBYTE
END
)";

// What differs between the two files of the same records.
struct Engine {
    const char* name;
    const char* file;  // as OPENV names it
    const char* id;    // the fields
    const char* qty;
    const char* price;
    int32_t notFound;  // what an equal find that misses answers
};
inline void PrintTo(const Engine& e, std::ostream* os) { *os << e.name; }
inline constexpr Engine kTable{"table", "PARTS.C", "PARTNO", "PQTY", "PPRICE", 9};
inline constexpr Engine kRecman{"recman", "STOCK.B", "SKU", "SQTY", "SPRICE", 4};

class FindFixture : public ManagerFixture {
protected:
    std::string DictionaryText() const override
    {
        return std::string(kManagerDictionary) + kFindDictionary;
    }
    void SetUp() override
    {
        ManagerFixture::SetUp();
        if (HasFatalFailure()) return;
        MakeParts();
        MakeStock();
        CommandTable()[kFindvOpcode] = TestFindv;
    }
    void TearDown() override
    {
        Release();
        ManagerFixture::TearDown();
    }

    // Another user of this runtime reads P00003 of STOCK.B under a lock and keeps it until
    // Release.
    void HoldRecord() { ASSERT_EQ(TryHoldRecord(), 0); }
    // The same as a try: the status of the locked read (0 when it holds the record).
    int32_t TryHoldRecord()
    {
        if (!held_) {
            holder_.client = files::SystemClient();
            holder_.client[0] = 'Z';
            const std::string path = (folder() / "STOCK.B").string();
            holder_.keyBuffer.fill(0);
            std::copy(path.begin(), path.end(), holder_.keyBuffer.begin());
            uint8_t owner = 0;
            uint32_t n = 1;
            const int32_t opened = manager().BtrieveCall(rm::kOpOpen, holder_, &owner, n, 0);
            if (opened != 0) return opened;
            held_ = true;
        }
        holder_.keyBuffer.fill(0);
        std::string id = "P00003";
        std::copy(id.begin(), id.end(), holder_.keyBuffer.begin());
        std::vector<uint8_t> record(64);
        uint32_t n = static_cast<uint32_t>(record.size());
        return manager().BtrieveCall(rm::kOpGetEqual + rm::kBiasLockNoWait, holder_,
                                     record.data(), n, 0);
    }
    void Release()
    {
        if (!held_) return;
        uint32_t n = 0;
        manager().BtrieveCall(rm::kOpClose, holder_, nullptr, n, 0);
        held_ = false;
    }

    // Opens a file of an engine in a fresh program; the handle.
    int32_t Open(const Engine& e, std::string_view lock = "N")
    {
        Fresh();
        return OpenIn(e, lock);
    }
    int32_t OpenIn(const Engine& e, std::string_view lock)
    {
        EXPECT_TRUE(RunLines({"DEFINE H,HIT TYPE R",
                              "OPENV \"" + std::string(e.file) + "\" LOCK " + std::string(lock) +
                                  " FNUM H ADDALLFLDS"}));
        const int32_t h = Int("H");
        EXPECT_NE(h, 0);
        return h;
    }
    // Runs one FINDV with these options on file H; the slot's status afterwards.
    int32_t Find(std::string_view options)
    {
        EXPECT_TRUE(RunLines({"FINDV " + std::string(options) + " FNUM H"})) << options;
        return manager().GetFileStatus(Int("H"));
    }
    std::string Id(const Engine& e) { return Text(e.id); }
    // The filter of every tag of PARTS: none, so that a deleted record stays in its tags;
    // the dictionary's own tables have ".NOT. DELETED()".
    virtual std::string TagFilter() const { return {}; }

    // A list operand of the operands given, as the compiler writes VAL's.
    Operand ListOf(const std::vector<Operand>& items)
    {
        std::string bytes;
        for (const Operand& op : items) {
            const auto b = op.Bytes();
            bytes.append(b.begin(), b.end());
        }
        bytes.append(kOperandSize, '\0');
        const int32_t at = program().AddConst(EncodeConst(AlphaConst(bytes)));
        EXPECT_GE(at, 0);
        return Operand{'C', static_cast<uint32_t>(at)};
    }
    files::TFileControl holder_;
    bool held_ = false;

    void FindDirect(int32_t handle, char mode, int32_t key, int32_t position = 0)
    {
        files::FindRequest r;
        r.handle = handle;
        r.mode = mode;
        r.keyNumber = key;
        r.position = position;
        manager().FindRecord(r);
    }

    // FINDV itself, measuring the temporary memory it keeps.
    static void TestFindv(TPrgData& p)
    {
        const int32_t before = p.tempUsed;
        files::CmdFINDV(p);
        TempGrowth() = CurrentProgram() == &p ? p.tempUsed - before : 0;
    }
    // How much temporary memory the last FINDV kept when it was done.
    static int32_t& TempGrowth()
    {
        static int32_t growth = 0;
        return growth;
    }

private:
    struct Row {
        const char* id;
        const char* name;
        int qty;
        double price;
        int year;
        bool ok;
    };
    static constexpr Row kRows[] = {
        {"P00001", "bolt", 10, 1.50, 2020, true},  {"P00002", "Nut", 20, 0.25, 2021, false},
        {"P00003", "screw", 20, 0.75, 2019, true}, {"P00004", "Washer", 40, 0.05, 2022, false},
        {"P00005", "rivet", 50, 2.00, 2018, true},
    };

    void MakeParts()
    {
        const std::string filter = TagFilter();
        const Data4 t = d4create(context(), (folder() / "PARTS.DBF").string(),
                                 {{"PARTNO", 'C', 6, 0}, {"PNAME", 'C', 12, 0},
                                  {"PQTY", 'N', 4, 0}, {"PPRICE", 'N', 8, 2},
                                  {"MADE", 'D', 8, 0}, {"OK", 'L', 1, 0}},
                                 {Tag4Info{"PARTKEY", "PARTNO", filter, false, false},
                                  Tag4Info{"QTYKEY", "STR(PQTY,4,0)", filter, false, false},
                                  Tag4Info{"NAMEKEY", "UPPER(PNAME)", filter, false, false},
                                  Tag4Info{"MADEKEY", "DTOS(MADE)", filter, false, false},
                                  Tag4Info{"PRICEKEY", "STR(PPRICE,8,2)", filter, false, false},
                                  Tag4Info{"OKKEY", "IIF(OK,\"T\",\"F\")", filter, false, false}});
        ASSERT_NE(t, 0u);
        for (const Row& row : kRows) {
            ASSERT_EQ(d4appendStart(t, 0), 0);
            f4assign(d4field(t, "PARTNO"), row.id);
            f4assign(d4field(t, "PNAME"), row.name);
            f4assignLong(d4field(t, "PQTY"), row.qty);
            f4assignDouble(d4field(t, "PPRICE"), row.price);
            f4assign(d4field(t, "MADE"), std::to_string(row.year) + "0615");
            f4assign(d4field(t, "OK"), row.ok ? "T" : "F");
            ASSERT_EQ(d4append(t), 0);
        }
        d4close(t);
    }

    void MakeStock()
    {
        // Segments: position, length, flags, extended type.
        struct Segment {
            uint16_t position, length, flags;
            rm::KeyType type;
        };
        const uint16_t ext = rm::kFlagExtended, dup = rm::kFlagDuplicates,
                       more = rm::kFlagSegmented, mod = rm::kFlagModifiable;
        const Segment segments[] = {
            {1, 6, ext, rm::KeyType::String},
            {19, 2, ext | dup | mod, rm::KeyType::Integer},
            {37, 1, ext | dup | more, rm::KeyType::Logical},
            {33, 4, ext | dup | more, rm::KeyType::Date},
            {38, 4, ext | dup, rm::KeyType::Time},
            {21, 4, ext | dup, rm::KeyType::Integer},
            {25, 8, ext, rm::KeyType::Float},
            {42, 1, ext | dup, rm::KeyType::Unsigned},
        };
        std::vector<uint8_t> spec(rm::spec::kHeaderSize + std::size(segments) * rm::spec::kSegmentSize);
        std::span<uint8_t> s(spec);
        pokeLE<uint16_t>(s, rm::spec::kRecordLength, 42);
        pokeLE<uint16_t>(s, rm::spec::kPageSize, 1024);
        pokeLE<uint16_t>(s, rm::spec::kKeyCount, 6);
        std::size_t at = rm::spec::kHeaderSize;
        for (const Segment& g : segments) {
            pokeLE<uint16_t>(s, at + rm::spec::kSegPosition, g.position);
            pokeLE<uint16_t>(s, at + rm::spec::kSegLength, g.length);
            pokeLE<uint16_t>(s, at + rm::spec::kSegFlags, g.flags);
            s[at + rm::spec::kSegExtendedType] = static_cast<uint8_t>(g.type);
            at += rm::spec::kSegmentSize;
        }
        files::TFileControl file;
        file.client = files::SystemClient();
        const std::string path = (folder() / "STOCK.B").string();
        std::copy(path.begin(), path.end(), file.keyBuffer.begin());
        uint32_t n = static_cast<uint32_t>(spec.size());
        ASSERT_EQ(manager().BtrieveCall(rm::kOpCreate, file, spec.data(), n, 0), 0);
        // The records are written through the program's own fields, so their bytes are
        // what the runtime stores.
        const int32_t h = Open(kRecman);
        files::TFileControl* slot = manager().Slot(h);
        ASSERT_NE(slot, nullptr);
        int second = 0;
        for (const Row& row : kRows) {
            const std::string y = std::to_string(row.year);
            ASSERT_TRUE(RunLines({"SKU = \"" + std::string(row.id) + "\"",
                                  "SNAME = \"" + std::string(row.name) + "\"",
                                  "SQTY = " + std::to_string(row.qty),
                                  "SCOUNT = " + std::to_string(row.qty * 1000),
                                  "SPRICE = " + std::to_string(row.price),
                                  "SMADE = CTOD(\"06/15/" + y + "\")",
                                  std::string("SOK = ") + (row.ok ? ".T." : ".F."),
                                  "STIME = CTOT(\"10:00:" + std::to_string(10 + second++) + "\")",
                                  "SBYTE = " + std::to_string(row.qty / 10)}));
            n = static_cast<uint32_t>(slot->recordLength);
            ASSERT_EQ(manager().BtrieveCall(
                          rm::kOpInsert, *slot,
                          ProgramMemory().span(slot->recordBuffer, n).data(), n, 0),
                      0);
        }
        manager().CloseFile(h, true, false);
    }
};

}  // namespace qel::test

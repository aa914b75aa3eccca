// The program file's byte layouts: each codec against hand-placed bytes, and round trips.
#include "core/program/program_file.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "platform/bytes.h"

namespace qel {
namespace {

TEST(RunFileHeaderTest, FieldsSitAtTheirOffsets)
{
    RunFileHeader h;
    // The first field sits at offset 0, and a value of 0 could not be told from an untouched
    // buffer. Four different bytes also show that the lowest one comes first.
    h.codeSize = 0x11223344;
    // From here on most numbers equal their own offset, so a field written to the wrong place
    // shows at once and one loop can check several of them.
    h.fieldCount = 20;
    h.firstOwnFieldRef = 24;
    h.firstOwnField = 28;
    h.tempSize = 36;
    h.dataSize = 40;
    h.spareCount = 44;
    h.nameSize = 48;
    h.lineInfo = 1;
    h.SetMagic("QWINB");
    h.labelCount = 58;
    h.wholeEntries = 1;
    h.labelNames = 1;
    h.mainMenu = 77;
    h.overlay = 78;
    h.mainFormName = 79;
    h.formsEnciphered = 83;
    h.formPhrase = 84;
    h.procCounter = 88;
    h.screenFormatExtra = 92;
    h.overlayMerged = 93;
    std::array<uint8_t, kRunHeaderSize> b{};
    EncodeRunFileHeader(h, b);
    EXPECT_EQ(peekU32(b, 0), 0x11223344u);
    for (std::size_t off : {20u, 24u, 28u, 36u, 40u, 44u, 48u}) EXPECT_EQ(peekU32(b, off), off);
    EXPECT_EQ(b[52], 1);
    EXPECT_EQ(std::memcmp(b.data() + 53, "QWINB", 5), 0);
    EXPECT_EQ(peekU32(b, 58), 58u);
    EXPECT_EQ(b[62], 1);
    EXPECT_EQ(b[64], 1);
    EXPECT_EQ(b[77], 77);
    EXPECT_EQ(b[78], 78);
    EXPECT_EQ(peekU32(b, 79), 79u);
    EXPECT_EQ(b[83], 83);
    EXPECT_EQ(peekU32(b, 84), 84u);
    EXPECT_EQ(peekU32(b, 88), 88u);
    EXPECT_EQ(b[92], 92);
    EXPECT_EQ(b[93], 93);
    EXPECT_EQ(DecodeRunFileHeader(b), h);
    EXPECT_TRUE(DecodeRunFileHeader(b)->IsQwinb());
    // With 93 bytes the last field, at offset 93, is missing, so the header must be refused.
    EXPECT_FALSE(DecodeRunFileHeader(std::span(b).first(93)));
}

TEST(RunFileHeaderTest, UnreadBytesSurviveARoundTrip)
{
    std::array<uint8_t, kRunHeaderSize> b;
    // The step of 7 gives neighbouring bytes different values, so a byte that is dropped, moved or
    // zeroed shows, even where no named field covers it.
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i * 7 + 3);
    std::array<uint8_t, kRunHeaderSize> again{};
    EncodeRunFileHeader(*DecodeRunFileHeader(b), again);
    EXPECT_EQ(again, b);
}

TEST(FileTableTest, EntriesAreSixteenBytes)
{
    // Entry n starts at 16 * n, with the name in its first 8 bytes, the buffer at +8 and the
    // handle at +12. The buffer of entry 1 is therefore at 24 and the handle of entry 99 at 1596.
    ProgramFileTable t{};
    std::memcpy(t[1].name.data(), "CUSTOMER", 8);
    t[1].recordBuffer = 0x01020304;
    t[99].activeHandle = 7;
    std::array<uint8_t, kFileTableSize> b{};
    EncodeFileTable(t, b);
    EXPECT_EQ(std::memcmp(b.data() + 16, "CUSTOMER", 8), 0);
    EXPECT_EQ(peekU32(b, 24), 0x01020304u);
    EXPECT_EQ(peekU32(b, 99 * 16 + 12), 7u);
    EXPECT_EQ(DecodeFileTable(b), t);
}

TEST(InstructionTest, BothFormsAndTheOpcodeExchange)
{
    // Eight bytes: the opcode in two, low byte first, then the marker, the operand length and a
    // four-byte offset.
    const Instruction i{0x0123, kMarkerStatement, 25, 0x00ABCDEF};
    std::array<uint8_t, 8> q{};
    EncodeQwinbInstruction(i, q);
    EXPECT_EQ(q, (std::array<uint8_t, 8>{0x23, 0x01, 254, 25, 0xEF, 0xCD, 0xAB, 0x00}));
    EXPECT_EQ(DecodeQwinbInstruction(q), i);

    // This form has seven bytes and no marker after the opcode. The codec leaves opcode 33 as it
    // is; the exchange is a separate step, checked below.
    const Instruction s{33, 0, 9, 0x12345678};
    std::array<uint8_t, 7> o{};
    EncodeQel32Instruction(s, o);
    EXPECT_EQ(o, (std::array<uint8_t, 7>{33, 0, 9, 0x78, 0x56, 0x34, 0x12}));
    // Only 24 bits of the offset are read back; byte 6 is not read.
    EXPECT_EQ(DecodeQel32Instruction(o), (Instruction{33, 0, 9, 0x345678}));

    // The exchange is its own inverse: 14 and 33 change places, while an opcode such as 15 maps to
    // itself.
    EXPECT_EQ(Qel32Opcode(14), 33);
    EXPECT_EQ(Qel32Opcode(33), 14);
    EXPECT_EQ(Qel32Opcode(15), 15);
}

// One entry with its members filled, shared by both layout tests. The negative memoIndex shows
// that the sign survives, and the two different bytes of ownerHandle show their order.
TFieldEntry SampleEntry()
{
    TFieldEntry e;
    e.SetName("CUSTNAME");
    e.data = 0x1000;
    e.type = 'A';
    e.decimals = 2;
    e.dispLen = 30;
    e.elemCount = 3;
    e.fileBound = 1;
    e.fmtKind = 'C';
    e.fmtRef = 0x55;
    e.shared = 1;
    e.upperCase = 1;
    e.runTimeAlloc = 1;
    e.storageSize = 90;
    e.binding = 4;
    e.fileNumber = 11;
    e.defined = 1;
    e.hasInit = 1;
    e.resolveType = 'F';
    e.resolveRef = 0x77;
    e.memoIndex = -1;
    e.ownerHandle = 0x0203;
    e.tableBound = 1;
    e.tableFieldPos = 6;
    e.tableField = 0x99;
    e.tableId = 0x88;
    e.SetFdName("CUST");
    return e;
}

TEST(FieldEntryTest, FullEntryLayout)
{
    const TFieldEntry e = SampleEntry();
    std::array<uint8_t, kFieldEntrySize> b{};
    EncodeFieldEntry(e, b);
    // The name is filled with blanks to 15 bytes, which is why the address starts at 15.
    EXPECT_EQ(std::memcmp(b.data(), "CUSTNAME       ", 15), 0);
    EXPECT_EQ(peekU32(b, 15), 0x1000u);
    EXPECT_EQ(b[19], 'A');
    EXPECT_EQ(peekI32(b, 21), 30);
    EXPECT_EQ(peekI32(b, 25), 3);
    EXPECT_EQ(b[30], 'C');
    EXPECT_EQ(peekU32(b, 31), 0x55u);
    EXPECT_EQ(b[35], 1);
    EXPECT_EQ(b[37], 1);
    EXPECT_EQ(peekI32(b, 38), 90);
    EXPECT_EQ(b[43], 11);
    EXPECT_EQ(b[46], 'F');
    EXPECT_EQ(peekU32(b, 47), 0x77u);
    EXPECT_EQ(peekI32(b, 51), -1);
    EXPECT_EQ(peekU16(b, 55), 0x0203);
    EXPECT_EQ(peekU16(b, 58), 6);
    EXPECT_EQ(peekU32(b, 60), 0x99u);
    EXPECT_EQ(peekU32(b, 64), 0x88u);
    EXPECT_EQ(b[68], 4);
    EXPECT_EQ(std::memcmp(b.data() + 69, "CUST", 4), 0);
    // Members without an offset check of their own, such as the decimals, are covered by this
    // round trip.
    EXPECT_EQ(DecodeFieldEntry(b), e);
    EXPECT_EQ(e.Name(), "CUSTNAME");
    EXPECT_EQ(e.FdName(), "CUST");
}

TEST(FieldEntryTest, CompactEntryExpandsWithTheHandleMoved)
{
    const TFieldEntry e = SampleEntry();
    std::array<uint8_t, kCompactFieldEntrySize> c{};
    EncodeCompactFieldEntry(e, c);
    // The compact entry has the owner handle right after the 46 bytes it shares with the full one;
    // the full entry has it at 55.
    EXPECT_EQ(peekU16(c, 46), 0x0203);
    const TFieldEntry x = DecodeCompactFieldEntry(c);
    std::array<uint8_t, kFieldEntrySize> full{};
    EncodeFieldEntry(x, full);
    EXPECT_EQ(std::memcmp(full.data(), c.data(), 46), 0);  // bytes 0..45 copied
    EXPECT_EQ(peekU16(full, 55), 0x0203);                  // the handle moved
    // What the compact form cannot hold comes back as zero, even the memoIndex that was -1 in the
    // sample. Bytes 55 and 56 are skipped because they hold the moved handle.
    for (std::size_t i = 46; i < kFieldEntrySize; ++i) {
        if (i == 55 || i == 56) continue;
        EXPECT_EQ(full[i], 0) << "byte " << i;
    }
}

TEST(LabelEntryTest, FinerLayoutAndLongOldNames)
{
    const LabelEntry l{"START", 12, 3, 40, 2, 1};
    std::array<uint8_t, kLabelEntrySize> b{};
    EncodeLabelEntry(l, b);
    // The name is stored as a length byte and its characters. The numbers start at 33, which
    // leaves room for 32 characters.
    EXPECT_EQ(b[0], 5);
    EXPECT_EQ(std::memcmp(b.data() + 1, "START", 5), 0);
    EXPECT_EQ(peekI32(b, 33), 12);
    EXPECT_EQ(peekI32(b, 37), 3);
    EXPECT_EQ(peekI32(b, 41), 40);
    EXPECT_EQ(peekI32(b, 45), 2);
    EXPECT_EQ(peekI32(b, 49), 1);
    EXPECT_EQ(DecodeLabelEntry(b), l);
    b[0] = 40;  // an older file's 40-character name is cut where the source position begins
    EXPECT_EQ(DecodeLabelEntry(b).name.size(), kLabelNameMax);
}

TEST(ConstRecordTest, ShortAndLongRecords)
{
    struct Case {
        ConstRecord c;
        std::vector<uint8_t> bytes;
    };
    // 'B' and 'I' are followed directly by one and two value bytes, and 'R' by four, so -2 is FE
    // FF FF FF. 'A' and 'D' first carry one extra byte and a two-byte length: "S10" has the length
    // bytes 3 and 0.
    const Case cases[] = {
        {{'B', 0, 0, {7}}, {'B', 7}},
        {{'I', 0, 0, {1, 2}}, {'I', 1, 2}},
        {LongConst(-2), {'R', 0xFE, 0xFF, 0xFF, 0xFF}},
        {AlphaConst("S10"), {'A', 0, 3, 0, 'S', '1', '0'}},
        {{'D', 0, 8, {1, 2, 3, 4}}, {'D', 0, 8, 0, 1, 2, 3, 4}},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(EncodeConst(k.c), k.bytes);
        EXPECT_EQ(DecodeConst(k.bytes, 0), k.c);
        // A record cut short is refused.
        EXPECT_FALSE(DecodeConst(std::span(k.bytes).first(k.bytes.size() - 1), 0));
    }
    const auto real = EncodeConst(RealConst(1.5, 2, 10));
    // A head of 4 bytes and an 8-byte double make 12, so the value is read at offset 4.
    ASSERT_EQ(real.size(), 12u);
    EXPECT_EQ(loadLE<double>(real.data() + 4), 1.5);
}

}  // namespace
}  // namespace qel

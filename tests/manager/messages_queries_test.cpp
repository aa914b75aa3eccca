// File messages, queries about open files and the table services.
#include "tests/manager/manager_fixture.h"

namespace qel::test {
namespace {

using ManagerMessages = ManagerFixture;

TEST_F(ManagerMessages, AnAlphaOperandIsTheTextAndANumberNamesAMessage)
{
    const int32_t own = program().AddConst(EncodeConst(AlphaConst("Disk is full")));
    ASSERT_GE(own, 0);
    TFldDesc desc{};
    std::string text;
    // Two operands of five bytes, a type character and a 32-bit reference, at offsets 0 and 5.
    // Offset 999 further down lies past these 10 bytes, which is what selects the default number.
    program().run.loadedOperandLength = 10;
    SetOperand(program(), 0, Operand{'C', static_cast<uint32_t>(own)});
    SetOperand(program(), 5, Operand{'N', 601});
    EXPECT_TRUE(manager().GetErrorMessage(desc, 0, 600, text));
    EXPECT_EQ(text, "Disk is full");
    EXPECT_TRUE(manager().GetErrorMessage(desc, 5, 600, text));
    // The dictionary text holds a backslash and an n as two characters; the lookup turns them into
    // a CR LF pair.
    EXPECT_EQ(text, "First line\r\nSecond line");
    // Past the operands: the default number.
    EXPECT_TRUE(manager().GetErrorMessage(desc, 999, 600, text));
    EXPECT_EQ(text, "Save @ now?");
    EXPECT_FALSE(manager().GetErrorMessage(desc, 999, 9999, text));
    EXPECT_EQ(manager().LastStatus(), 9);

    // Only the first @ is replaced; a later one stays in the text as it is.
    EXPECT_EQ(files::TBtrv::InsertName("a @ b @", "X"), "a X b @");
}

TEST_F(ManagerMessages, TheConfirmationNamesTheFileAndFileErrorsSayWhichKind)
{
    const int32_t h = OpenVendor();
    ASSERT_NE(h, 0);
    const std::string path = manager().GetFileName(h, 'P');
    EXPECT_EQ(manager().ConfirmBox("ignored", h, 600, "Save Record"), IDOK);
    ASSERT_FALSE(dialogs_->boxes().empty());
    // The text comes from message 600, with the file's path put in place of its @; the first
    // argument of ConfirmBox does not appear while that message exists.
    EXPECT_EQ(dialogs_->boxes().back().text, "Save " + path + " now?");
    EXPECT_EQ(dialogs_->boxes().back().flags, MB_OKCANCEL | MB_ICONQUESTION);

    const std::size_t before = Boxes().size();
    // A result of -1 shows no box, while 0 with the same other arguments shows one that names the
    // file.
    manager().ReportFileError(-1, h, 0, 22);
    EXPECT_EQ(Boxes().size(), before);
    manager().ReportFileError(0, h, 0, 22);
    ASSERT_EQ(Boxes().size(), before + 1);
    EXPECT_NE(Boxes().back().find(path), std::string::npos) << Boxes().back();
}

using ManagerQueries = ManagerFixture;

TEST_F(ManagerQueries, ARecordCountsAsChangedOnceAFieldOfItChanges)
{
    ASSERT_TRUE(RunLines({"DEFINE HC,HV TYPE R", "OPENV \"CUSTOMER.C\" FNUM HC",
                          "OPENV \"VENDOR.B\" FNUM HV", "DEFINE T TYPE A SIZE 20",
                          "T = CNAME", "T = VNAME"}));
    for (const char* name : {"HC", "HV"}) {
        SCOPED_TRACE(name);
        const int32_t h = Int(name);
        ReadFirst(h);
        // ReadFirst has just marked the slot current and taken its compare copy, so nothing
        // differs yet and state 4, changed, is false for both kinds of file.
        EXPECT_FALSE(manager().FileState(4, h));
        EXPECT_TRUE(manager().FileState(2, h));
        EXPECT_TRUE(manager().FileState(6, h));
        EXPECT_EQ(manager().RecordCount(h), 1);
        EXPECT_EQ(manager().RecordPosition(h) != 0, true);
    }
    // The changes go through compiled assignments instead of direct writes to the buffers, so this
    // also covers the binding of each field to its file's record.
    ASSERT_TRUE(RunLines({"CNAME = \"Charles Babbage\"", "VNAME = \"Alan Turing\""}));
    EXPECT_TRUE(manager().FileState(4, Int("HC")));
    EXPECT_TRUE(manager().FileState(4, Int("HV")));
    EXPECT_EQ(Text("CNAME"), "Charles Babbage     ");

    EXPECT_EQ(manager().FileKind(Int("HC")), 'C');
    // The name comes without folder or extension, padded to 15 characters: 8 for CUSTOMER and 7
    // blanks.
    EXPECT_EQ(manager().GetFileName(Int("HC"), 'N'), "CUSTOMER" + std::string(7, ' '));
    EXPECT_TRUE(manager().IsNotDeleted(Int("HC")));
    // False here does not mean that the record is deleted: the record was read just above, but the
    // file is not a table.
    EXPECT_FALSE(manager().IsNotDeleted(Int("HV")));
    EXPECT_NE(manager().CodeBaseHandle(Int("HC")), 0u);
    EXPECT_TRUE(manager().CodeBaseChanged(Int("HC")));
    // An unlocked record of an O-mode file is not "current" for state 7.
    manager().Slot(Int("HV"))->openMode = 'O';
    EXPECT_FALSE(manager().FileState(7, Int("HV")));
    // Only the slot's flag is set and no lock is taken in the record manager, so state 7 is shown
    // to follow the slot's own fields.
    manager().Slot(Int("HV"))->locked = true;
    EXPECT_TRUE(manager().FileState(7, Int("HV")));
}

using ManagerServices = ManagerFixture;

TEST_F(ManagerServices, OwnerWithBothFlagsLetsOthersReadOnly)
{
    struct Case {
        bool enciphered, readOnly;
        bool opensWithoutName;
    } cases[] = {{true, true, true}, {true, false, false}, {false, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.enciphered * 2 + c.readOnly);
        // The passes share one VENDOR.B, so each must end with the owner cleared; otherwise the
        // next pass could not open or change the file as a plain one.
        Fresh();
        const int32_t h = OpenVendor();
        ASSERT_NE(h, 0);
        const int32_t name = program().AddConst(EncodeConst(AlphaConst("SECRET")));
        // SetOwner takes its input from the loaded operands: the handle in bytes 0 to 4, the
        // action in 5, the name in 6 to 10 and the two flags in 11 and 12, 13 bytes in all.
        program().run.loadedOperandLength = 13;
        SetOperand(program(), 0, Operand{'N', static_cast<uint32_t>(h)});
        program().run.operands[5] = 'S';
        SetOperand(program(), 6, Operand{'C', static_cast<uint32_t>(name)});
        program().run.operands[11] = c.enciphered ? 'Y' : 'N';
        program().run.operands[12] = c.readOnly ? 'Y' : 'N';
        manager().SetOwner();
        ASSERT_EQ(manager().LastStatus(), 0);
        manager().CloseFile(h, false, false);

        const int32_t again = OpenVendor();
        EXPECT_EQ(again != 0, c.opensWithoutName);
        if (again != 0) {
            std::string record(26, 'x');
            uint32_t n = 26;
            // The record has the file's full length of 26, so the refusal comes from the owner's
            // read-only access and not from a bad length.
            EXPECT_EQ(manager().BtrieveCall(rm::kOpInsert, *manager().Slot(again), record.data(),
                                            n, 0),
                      rm::kStatusAccessDenied);
        }
        // Clear the owner again with the name.
        if (again != 0) manager().CloseFile(again, false, false);
        ASSERT_TRUE(RunLines({"DEFINE H TYPE R", "OPENV \"VENDOR.B\" OWNER \"SECRET\" FNUM H"}));
        ASSERT_NE(Int("H"), 0);
        program().run.loadedOperandLength = 13;
        SetOperand(program(), 0, Operand{'N', static_cast<uint32_t>(Int("H"))});
        program().run.operands[5] = 'C';
        manager().SetOwner();
        EXPECT_EQ(manager().LastStatus(), 0);
        manager().CloseFile(Int("H"), false, false);
    }
}

TEST_F(ManagerServices, PackAndReindexServeTablesOnlyAndOnlyAlone)
{
    const int32_t hv = OpenVendor();
    EXPECT_FALSE(manager().PackFile(0));
    EXPECT_TRUE(Shown("You must specify a file handle for this function"));
    EXPECT_FALSE(manager().PackFile(hv));
    EXPECT_TRUE(Shown("You cannot use the PACK_DBF() function for non-CodeBase files."));
    EXPECT_FALSE(manager().ReindexFile(hv));
    EXPECT_TRUE(Shown("You cannot use the REINDEX_DBF() function for non-CodeBase files."));

    ASSERT_TRUE(RunLines({"DEFINE H1,H2 TYPE R", "OPENV \"CUSTOMER.C\" FNUM H1",
                          "OPENV \"CUSTOMER.C\" FNUM H2"}));
    const int32_t h1 = Int("H1"), h2 = Int("H2");
    ReadFirst(h1);
    // Deleting only marks the record; it still counts until a pack removes it.
    ASSERT_EQ(d4delete(manager().CodeBaseHandle(h1)), 0);
    ASSERT_EQ(d4flush(manager().CodeBaseHandle(h1)), 0);
    // Another slot has the table open: its records must not be renumbered under it.
    EXPECT_FALSE(manager().PackFile(h1));
    EXPECT_EQ(manager().LastStatus(), 85);
    EXPECT_FALSE(manager().ReindexFile(h1));
    manager().CloseFile(h2, false, false);
    EXPECT_TRUE(manager().ReindexFile(h1));
    EXPECT_TRUE(manager().PackFile(h1));
    // The reindex left the marked record in place. The pack dropped it, and as it was the table's
    // only record the count goes from 1 to 0.
    EXPECT_EQ(manager().RecordCount(h1), 0);
}

TEST_F(ManagerServices, RecordsCopyBetweenTablesOfTheSameShapeOnly)
{
    const Code4 c = manager().context();
    auto make = [&](const char* name, std::vector<Field4Info> fields) {
        const Data4 t = d4create(c, (folder() / name).string(), fields, {});
        ASSERT_NE(t, 0u);
        d4close(t);
    };
    // The types, widths and decimals of CUSTOMER.DBF's six fields in the same order, under other
    // names: the shape does not depend on what the fields are called.
    const std::vector<Field4Info> shape = {{"A", 'C', 6, 0},  {"B", 'C', 20, 0}, {"C", 'N', 10, 2},
                                          {"D", 'N', 4, 0},  {"E", 'N', 4, 0},  {"F", 'N', 4, 0}};
    make("SAME.DBF", shape);
    make("FEWER.DBF", {shape.begin(), shape.end() - 1});
    std::vector<Field4Info> retyped = shape;
    // Only the type of the second field differs; its width stays 20, so a comparison of widths
    // alone would wrongly accept this table.
    retyped[1] = {"B", 'N', 20, 0};
    make("OTHER.DBF", retyped);
    ASSERT_TRUE(RunLines({"DEFINE HC TYPE R", "OPENV \"CUSTOMER.C\" FNUM HC"}));
    const int32_t source = Int("HC");
    ReadFirst(source);
    int32_t same = 0, fewer = 0, other = 0;
    ASSERT_TRUE(manager().OpenCodeBaseFile("C:\\SAME.DBF", "", 'N', same, false, false));
    ASSERT_TRUE(manager().OpenCodeBaseFile("C:\\FEWER.DBF", "", 'N', fewer, false, false));
    ASSERT_TRUE(manager().OpenCodeBaseFile("C:\\OTHER.DBF", "", 'N', other, false, false));
    EXPECT_FALSE(manager().CopyCodeBaseRecord(fewer, source));
    EXPECT_FALSE(manager().CopyCodeBaseRecord(other, source));
    EXPECT_FALSE(manager().CopyCodeBaseRecord(same, OpenVendor()));
    // SAME.DBF was created empty, so a new record is started to receive the copy. It is not
    // appended afterwards: the check below reads the field from the record buffer.
    ASSERT_EQ(d4appendStart(manager().CodeBaseHandle(same), 0), 0);
    EXPECT_TRUE(manager().CopyCodeBaseRecord(same, source));
    // B is the second field, as CNAME is in the source, so values travel by position.
    EXPECT_EQ(f4str(d4field(manager().CodeBaseHandle(same), "B")), "Ada Lovelace        ");
}

TEST_F(ManagerServices, ARecordManagerFileIsCreatedAndOverwrittenOnlyWhenConfirmed)
{
    std::vector<uint8_t> spec(32, 0);
    std::span<uint8_t> s(spec);
    pokeLE<uint16_t>(s, rm::spec::kRecordLength, 10);
    pokeLE<uint16_t>(s, rm::spec::kPageSize, 1024);
    pokeLE<uint16_t>(s, rm::spec::kKeyCount, 1);
    // Key positions count from 1: this single segment covers the first 4 bytes of the 10-byte
    // record.
    pokeLE<uint16_t>(s, rm::spec::kHeaderSize + rm::spec::kSegPosition, 1);
    pokeLE<uint16_t>(s, rm::spec::kHeaderSize + rm::spec::kSegLength, 4);
    manager().CreateBtrieveFile("C:\\NEW.B", spec.data(), static_cast<uint32_t>(spec.size()),
                                false);
    EXPECT_EQ(manager().LastStatus(), 0);
    EXPECT_TRUE(std::filesystem::exists(folder() / "NEW.B"));
    // It exists: the overwrite question (answered OK) creates it again.
    const std::size_t before = Boxes().size();
    manager().CreateBtrieveFile("C:\\NEW.B", spec.data(), static_cast<uint32_t>(spec.size()),
                                false);
    EXPECT_EQ(Boxes().size(), before + 1);
    EXPECT_EQ(dialogs_->boxes().back().caption, "Overwrite Existing File");
    EXPECT_EQ(manager().LastStatus(), 0);
}

TEST_F(ManagerServices, TheLockHolderIsNamedWithItsAddress)
{
    const int32_t h = OpenVendor();
    ASSERT_NE(h, 0);
    files::TFileControl other;
    other.client = files::SystemClient();
    // A different first byte makes this another client; the lock it takes can then stand in the
    // way of the slot's own request.
    other.client[0] = 'Y';
    const std::string path = (folder() / "VENDOR.B").string();
    std::copy(path.begin(), path.end(), other.keyBuffer.begin());
    uint8_t owner = 0;
    uint32_t n = 1;
    ASSERT_EQ(manager().BtrieveCall(rm::kOpOpen, other, &owner, n, 0), 0);
    std::string record(26, ' ');
    n = 26;
    ASSERT_EQ(manager().BtrieveCall(rm::kOpGetFirst + rm::kBiasLockNoWait, other, record.data(), n,
                                    0),
              0);
    files::TFileControl& slot = *manager().Slot(h);
    n = 26;
    // Both clients ask for the first record, the only one in the file. The no-wait bias makes the
    // second request return at once with 84, record in use, and the slot then has a holder to ask
    // about.
    ASSERT_EQ(manager().BtrieveCall(rm::kOpGetFirst + rm::kBiasLockNoWait, slot, record.data(), n,
                                    0),
              84);
    const std::string both = manager().FileInfo(h, 'B');
    EXPECT_EQ(both.find("*Error"), std::string::npos) << both;
    // Three dots are those of one dotted IPv4 address, so the count also relies on a holder name
    // without dots.
    EXPECT_EQ(std::count(both.begin(), both.end(), '.'), 3) << both;
    EXPECT_EQ(manager().FileInfo(h, 'I').find(' '), std::string::npos);
    n = 0;
    // This control was opened by a direct call and has no slot, so closing the manager's handles
    // would not reach it.
    manager().BtrieveCall(rm::kOpClose, other, nullptr, n, 0);
}

}  // namespace
}  // namespace qel::test

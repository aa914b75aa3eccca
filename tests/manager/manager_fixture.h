// The fixture of the data-file manager's tests: a dictionary of two definitions, one a table
// (CUST, file CUSTOMER.C) and one a record-manager file (VEND, file VENDOR.B), both files
// made with one record, in a scratch folder that stands for drive C; the manager created
// over the dictionary; and programs compiled at run time.
//
// The file statements are installed as the runtime installs them, so that the manager is
// tested through the operands the compiler writes.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/dictionary_services.h"
#include "core/program/program.h"
#include "core/program/statement_layouts.h"
#include "core/shared/runtime_services.h"
#include "core/shared/runtime_settings.h"
#include "core/vm/command_table.h"
#include "core/vm/operands.h"
#include "data/commands/file_commands.h"
#include "data/dictionary/dict_builder.h"
#include "data/manager/assignment_hooks.h"
#include "data/manager/data_manager.h"
#include "data/manager/value_services.h"
#include "data/recman/record_manager.h"
#include "platform/paths.h"
#include "tests/compiler/compile_fixture.h"
#include "tests/support/scoped_environment.h"

namespace qel::test {

inline constexpr const char* kManagerDictionary = R"(FILE CUST
  NAME CUSTOMER
  EXTENSION C
  KIND C
  LOCATION C:\
  FIELD CUSTNO  A 6
  FIELD CNAME   A 20
  FIELD BALANCE N 10 2
  FIELD QTY     N 4 0 ARRAY 3
  KEY CUSTKEY 1 CUSTNO
END
FILE VEND
  NAME VENDOR
  EXTENSION B
  KIND B
  LOCATION C:\
  FIELD VENDNO A 6
  FIELD VNAME  A 20
  KEY VENDKEY 1 VENDNO
END
FILE NOFILE
  NAME MISSING
  EXTENSION B
  KIND B
  LOCATION C:\
  FIELD MISSNO A 6
  KEY MISSKEY 1 MISSNO
END
MESSAGE 600 Save @ now?
MESSAGE 601 First line\nSecond line
)";

// Rolls back a program's transaction and closes its files when it ends, as the runtime's
// own services do.
class ClosingProgramServices final : public NullProgramServices {
public:
    std::string RollbackTransaction(TPrgData& program) override
    {
        files::TBtrv* m = Services().dataManager;
        return m != nullptr ? m->RollbackProgramTransaction(program) : std::string();
    }
    std::string CloseProgramFiles(TPrgData& program) override
    {
        files::TBtrv* m = Services().dataManager;
        return m != nullptr ? m->CloseProgramFiles(program) : std::string();
    }
};

class ManagerFixture : public CompileFixture {
protected:
    void SetUp() override
    {
        CompileFixture::SetUp();
        saved_ = Settings();
        ASSERT_FALSE(folder_.path.empty());
        const auto description = [&] {
            std::string error;
            auto d = dict::ParseDictionaryDescription(DictionaryText(), folder_.path, error);
            EXPECT_TRUE(d) << error;
            return d;
        }();
        ASSERT_TRUE(description);
        std::string error;
        ASSERT_TRUE(dict::WriteDictionary(*description, folder_.path, dict::DictForm::DBase, error))
            << error;
        ChangeDictionary();
        SetDriveRoot('C', folder_.path);
        RuntimeSettings& s = Settings();
        s.dataDictPath = "C:\\";
        s.dataPath = "C:\\";
        s.exeFolder = "C:\\";
        s.btrieveDictionary = false;
        s.useCodeBase = false;
        s.useFileMgr = false;
        s.multiUser = true;
        s.muRetryDelay = 0;
        s.companyCode = "01";
        ASSERT_FALSE(dictionary_.Open());
        manager_ = std::make_unique<files::TBtrv>(dictionary_.context(), dictionary_.dictionary());
        ASSERT_TRUE(manager_->Create());
        Services().dataManager = manager_.get();
        compiler().SetDictionary(&dictionary_);
        Services().programs = &programServices_;
        Services().values = &values_;
        Services().assignmentHooks = &hooks_;
        MakeDataFiles();
        files::InstallFileCommands();
    }
    void TearDown() override
    {
        SetCurrentProgram(nullptr);
        program_.reset();
        manager_.reset();
        dictionary_.Close();
        Settings() = saved_;
        ClearDriveRoots();
        CompileFixture::TearDown();
    }

    // The description the dictionary is written from; a suite may add definitions.
    virtual std::string DictionaryText() const { return kManagerDictionary; }
    // Runs on the tables as written, before the dictionary opens; a suite may damage them.
    virtual void ChangeDictionary() { }

    // A new program compiled with the dictionary, current.
    void Fresh(bool formProgram = false)
    {
        EmptyProgramOptions options = DefaultOptions();
        options.formProgram = formProgram;
        NewProgram(options);
        compiler().SetDictionary(&dictionary_);
    }
    // Compiles and runs the lines in the current program; false when they did not compile.
    bool RunLines(std::initializer_list<std::string_view> lines)
    {
        if (!Compile(lines)) return false;
        Run();
        return true;
    }

    // Compiles the lines into another program and runs them there; that program stays
    // current afterwards.
    void RunIn(TPrgData& p, std::vector<std::string> lines)
    {
        SetCurrentProgram(&p);
        TRTCompilerFull c{CompilerSettings{}};
        c.SetDictionary(&dictionary_);
        const int32_t start = p.InstructionCount();
        c.SourceList = std::move(lines);
        ASSERT_TRUE(c.Compile("OTHER"));
        p.run.stopFlag = false;
        p.run.programCounter = start;
        RunProgramLoop();
    }
    // Opens VENDOR.B in the current program as OPENV does; the handle, or 0.
    int32_t OpenVendor()
    {
        EXPECT_TRUE(RunLines({"DEFINE H TYPE R", "H = 0", "OPENV \"VENDOR.B\" FNUM H"}));
        return Int("H");
    }

    files::TBtrv& manager() { return *manager_; }
    Code4 context() { return dictionary_.context(); }
    files::DataAssignmentHooks hooks_;
    const std::filesystem::path& folder() const { return folder_.path; }
    std::string Text(std::string_view field) { return ValueText(program(), Field(field)); }
    int32_t Int(std::string_view field) { return ValueInt(program(), Field(field)); }
    Operand Field(std::string_view name)
    {
        std::string padded(name);
        padded.resize(kFieldNameSize, ' ');
        const int32_t index = program().FindFieldIndex(padded);
        EXPECT_GE(index, 0) << name;
        return Operand{'F', static_cast<uint32_t>(index * program().FieldEntrySize())};
    }
    // Reads the first record of a slot into its buffer, as a find would.
    void ReadFirst(int32_t handle)
    {
        files::TFileControl* slot = manager().Slot(handle);
        ASSERT_NE(slot, nullptr);
        if (slot->IsTable()) {
            ASSERT_EQ(d4top(slot->table), 0);
        } else {
            uint32_t length = static_cast<uint32_t>(slot->recordLength);
            ASSERT_EQ(manager().BtrieveCall(rm::kOpGetFirst, *slot,
                                            ProgramMemory().span(slot->recordBuffer, length).data(),
                                            length, 0),
                      0);
        }
        slot->current = true;
        manager().TakeCompareCopy(handle);
    }

private:
    void MakeDataFiles()
    {
        const Code4 c = dictionary_.context();
        const Data4 table = d4create(c, (folder_.path / "CUSTOMER.DBF").string(),
                                     {{"CUSTNO", 'C', 6, 0}, {"CNAME", 'C', 20, 0},
                                      {"BALANCE", 'N', 10, 2}, {"QTY1", 'N', 4, 0},
                                      {"QTY2", 'N', 4, 0}, {"QTY3", 'N', 4, 0}},
                                     {Tag4Info{"CUSTKEY", "CUSTNO", "", false, false}});
        ASSERT_NE(table, 0u);
        ASSERT_EQ(d4appendStart(table, 0), 0);
        f4assign(d4field(table, "CUSTNO"), "C00001");
        f4assign(d4field(table, "CNAME"), "Ada Lovelace");
        f4assignDouble(d4field(table, "BALANCE"), 12.5);
        for (int i = 1; i <= 3; ++i) f4assignLong(d4field(table, "QTY" + std::to_string(i)), 10 * i);
        ASSERT_EQ(d4append(table), 0);
        d4close(table);

        std::vector<uint8_t> spec(32, 0);
        std::span<uint8_t> s(spec);
        pokeLE<uint16_t>(s, rm::spec::kRecordLength, 26);
        pokeLE<uint16_t>(s, rm::spec::kPageSize, 1024);
        pokeLE<uint16_t>(s, rm::spec::kKeyCount, 1);
        pokeLE<uint16_t>(s, rm::spec::kHeaderSize + rm::spec::kSegPosition, 1);
        pokeLE<uint16_t>(s, rm::spec::kHeaderSize + rm::spec::kSegLength, 6);
        files::TFileControl file;
        file.client = files::SystemClient();
        const std::string path = (folder_.path / "VENDOR.B").string();
        std::copy(path.begin(), path.end(), file.keyBuffer.begin());
        uint32_t n = static_cast<uint32_t>(spec.size());
        ASSERT_EQ(manager().BtrieveCall(rm::kOpCreate, file, spec.data(), n, 0), 0);
        uint8_t owner = 0;
        n = 1;
        ASSERT_EQ(manager().BtrieveCall(rm::kOpOpen, file, &owner, n, 0), 0);
        std::string record = "V00001Grace Hopper        ";
        n = static_cast<uint32_t>(record.size());
        ASSERT_EQ(manager().BtrieveCall(rm::kOpInsert, file, record.data(), n, 0), 0);
        n = 0;
        manager().BtrieveCall(rm::kOpClose, file, nullptr, n, 0);
    }

    ServicesScope services_;
    TempFolder folder_{"qel-files"};
    RuntimeSettings saved_;
    DictionaryServices dictionary_;
    std::unique_ptr<files::TBtrv> manager_;
    ClosingProgramServices programServices_;
    files::DataValueServices values_;
};

}  // namespace qel::test

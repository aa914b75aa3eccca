// The compiler tests that read files: each runs in a folder of its own, which is the current
// folder, with a key file of its own, and writes the files its source names there.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/runtime/cipher_keys.h"
#include "core/shared/runtime_settings.h"
#include "core/values/values.h"
#include "core/vm/expr_compiler.h"
#include "core/vm/operands.h"
#include "platform/paths.h"
#include "tests/compiler/compile_fixture.h"
#include "tests/support/scoped_environment.h"

namespace qel::test {

namespace fs = std::filesystem;

inline std::vector<uint8_t> Bytes(const std::vector<std::string>& lines)
{
    std::vector<uint8_t> out;
    for (const std::string& line : lines) {
        out.insert(out.end(), line.begin(), line.end());
        out.push_back('\n');
    }
    return out;
}

// Each test runs in a folder of its own, which is the current folder, with its own key file.
class FolderCompileFixture : public CompileFixture {
protected:
    void SetUp() override
    {
        CompileFixture::SetUp();
        ASSERT_FALSE(folder_.path.empty());
        saved_ = Settings();
        previous_ = fs::current_path();
        fs::current_path(folder_.path);
        keys_.Set((folder_.path / "no-keys").string());
        ::unsetenv("QELPRO_KEYS");
        Settings().cipherKeyFile = (folder_.path / "keys" / "cipher-keys").string();
        ASSERT_TRUE(EnsureCipherKeyFile(Settings().cipherKeyFile));
    }
    void TearDown() override
    {
        fs::current_path(previous_);
        ClearDriveRoots();
        Settings() = saved_;
        CompileFixture::TearDown();
    }

    void WriteBytes(const fs::path& name, const std::vector<uint8_t>& bytes)
    {
        const fs::path path = folder_.path / name;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    void Write(const fs::path& name, const std::vector<std::string>& lines)
    {
        WriteBytes(name, Bytes(lines));
    }
    void WithLibraryFolder(std::string folder)
    {
        CompilerSettings settings;
        settings.libDirectory = std::move(folder);
        compiler_ = std::make_unique<TRTCompilerFull>(settings);
    }
    // The value of a field after the run, as text.
    std::string ValueOf(const std::string& name)
    {
        program().run.stopFlag = false;
        std::string text = ValueToText(Resolve(program(), CompileExpression(program(), name)));
        text.erase(0, text.find_first_not_of(' '));
        return text;
    }
    bool CompileAndRun(std::initializer_list<std::string_view> lines)
    {
        const bool result = Compile(lines);
        if (compiler().ErrorCount() == 0) Run();
        return result;
    }

    TempFolder folder_{"qel-compile-files"};
    ScopedEnv keys_{"QELPRO_KEYS"};
    RuntimeSettings saved_;
    fs::path previous_;
};

}  // namespace qel::test

// Feeds arbitrary bytes to the program loader and ends whatever it made. The loader must
// refuse or load every input without a crash, a leak or a sanitizer report.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "core/program.h"
#include "core/runtime_settings.h"
#include "platform/dialogs.h"

namespace {

// Boxes are answered at once and shown nowhere.
class SilentDialogs final : public qel::DialogService {
public:
    int messageBox(const qel::BoxRequest& r) override { return qel::BoxDefaultAnswer(r.flags); }
    void beep(uint32_t) override { }
    void tone(int, int) override { }
    std::optional<std::string> openFileName(const qel::FileRequest&) override { return {}; }
    std::optional<std::string> saveFileName(const qel::FileRequest&) override { return {}; }
    std::optional<std::string> chooseFolder(const qel::FolderRequest&) override { return {}; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool once = [] {
        qel::SetDialogs(std::make_unique<SilentDialogs>());
        qel::Settings().autoAddFlds = 8;
        return true;
    }();
    (void)once;
    auto program = qel::TPrgData::CreateFromImage(std::span<const uint8_t>(data, size),
                                                  {"FUZZ.RUN", false, nullptr});
    program->Destroy();
    qel::SetCurrentProgram(nullptr);
    return 0;
}

// The dialog service of the fuzz targets: every box answered at once with its default and
// shown nowhere, so an input that reports errors never waits for a user.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/dialogs.h"

namespace qel::fuzz {

class SilentDialogs final : public DialogService {
public:
    int messageBox(const BoxRequest& r) override { return BoxDefaultAnswer(r.flags); }
    void beep(uint32_t) override { }
    void tone(int, int) override { }
    std::optional<std::string> openFileName(const FileRequest&) override { return {}; }
    std::optional<std::string> saveFileName(const FileRequest&) override { return {}; }
    std::optional<std::string> chooseFolder(const FolderRequest&) override { return {}; }
    std::optional<std::string> pickName(const NamePickRequest&) override { return {}; }
};

inline void InstallSilentDialogs()
{
    static const bool once = [] {
        SetDialogs(std::make_unique<SilentDialogs>());
        return true;
    }();
    (void)once;
}

}  // namespace qel::fuzz

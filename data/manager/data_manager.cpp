// Creating and ending the data-file manager, and the record-manager call the slots make.
// See data_manager.h.
#include "data/manager/data_manager.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QEvent>
#include <algorithm>
#include <thread>

#include "core/program/run_errors.h"
#include "core/shared/runtime_services.h"
#include "core/shared/runtime_settings.h"
#include "data/dictionary/dictionary.h"
#include "data/recman/record_manager.h"
#include "platform/dialogs.h"
#include "platform/paths.h"

namespace qel::files {

namespace {

std::string HostName()
{
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0) return {};
    std::string text(name);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

}  // namespace

TBtrv::TBtrv(Code4 context, dict::DataDictionary& dictionary)
    : context_(context), dictionary_(dictionary)
{
    ProgramMemory().setReleaseWatch(this,
                                    [this](const AddressSpace::Block& b) { StorageReleased(b); });
    // Both engines wait for another runtime's write to a file as the finds and opens here
    // wait for its locks.
    SetEngineWaits([this](std::chrono::milliseconds delay) { Wait(delay); });
}

TBtrv::~TBtrv()
{
    SetEngineWaits({});
    ProgramMemory().clearReleaseWatch(this);
    for (int32_t h = 1; h <= kMaxHandle; ++h)
        if (slots_[static_cast<std::size_t>(h)].inUse) CloseFileFor(nullptr, h, true, false);
    CloseMemoFile();
    if (Services().dataManager == this) Services().dataManager = nullptr;
}

bool TBtrv::Create()
{
    if (context_ == 0) {
        BoxRequest box;
        box.text = std::string(kEngineFailedText);
        box.caption = "Information";
        box.flags = MB_OK | MB_ICONINFORMATION;
        Dialogs().messageBox(box);
        return false;
    }
    code4errOpen(context_, 0);
    code4safety(context_, 0);
    code4singleOpen(context_, 0);
    code4unlockAutoSetCB(context_, 2);
    code4lockDelay(context_, 0);
    code4lockAttempts(context_, 1);
    code4errDefaultUnique(context_, 20);
    code4optimize(context_, 0);
    code4readLock(context_, 0);
    if (Settings().cbTransProcActive) {
        const std::string user = HostName();
        // The runtime's folder is kept upper-cased, as names are compared; on disk it is found
        // without regard to case, as every settings folder is.
        const std::optional<std::filesystem::path> folder = ResolvePath(Settings().exeFolder);
        const std::string log = folder ? (*folder / "QELPRO.LOG").string() : std::string();
        logOpen_ = !log.empty() && (code4logOpen(context_, log, user) == 0 ||
                                    code4logCreate(context_, log, user) == 0);
        code4errorCode(context_, 0);
        if (!logOpen_) RunWarning(kLogFailedText);
    }
    // Transactions journal beside the log (or where the log would be), and what runtimes
    // that died left journaled there or in the data folder is undone before anything is read.
    if (!logOpen_ && !Settings().exeFolder.empty())
        if (const auto folder = ResolvePath(Settings().exeFolder))
            code4journalOpen(context_, folder->string());
    if (const auto data = ResolvePath(Settings().dataPath);
        data && !Settings().dataPath.empty() && std::filesystem::is_directory(*data))
        code4recover(context_, data->string());
    code4errorCode(context_, 0);
    return true;
}

bool TBtrv::LoadBtrieve()
{
    if (rm::RecordManagerLoaded()) return true;
    RunWarning(
        "You have tried to open a Btrieve file and QEL could not load the Btrieve DLL.  The "
        "file will not be opened.");
    return false;
}

int16_t TBtrv::BtrieveCall(uint16_t operation, TFileControl& slot, void* data, uint32_t& length,
                           int8_t keyNumber)
{
    return rm::RecordManagerCall(operation, slot.positionBlock.data(), data, &length,
                                 slot.keyBuffer.data(), static_cast<uint8_t>(rm::kKeyBufferSize),
                                 keyNumber, slot.client.data());
}

void SetEngineWaits(std::function<void(std::chrono::milliseconds)> wait)
{
    rm::RecordManager::Waits waits = rm::TheRecordManager().waits();
    waits.wait = wait;
    rm::TheRecordManager().setWaits(std::move(waits));
    BusyWaits tags = code4busyWaits({});
    tags.wait = std::move(wait);
    code4busyWaits(std::move(tags));
}

void PaintingWait(std::chrono::milliseconds duration)
{
    using Clock = std::chrono::steady_clock;
    constexpr std::chrono::milliseconds kSlice{20};
    if (duration.count() <= 0) return;
    // Only the windows' repaints are delivered: a timer, a posted message or a click could run
    // program code in the middle of the file statement that waits (and start another save on
    // the file it is saving). Everything else stays queued for the next wait for input.
    const Clock::time_point end = Clock::now() + duration;
    for (Clock::time_point now = Clock::now(); now < end; now = Clock::now()) {
        if (QCoreApplication::instance() != nullptr)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        std::this_thread::sleep_for(
            std::min<Clock::duration>(end - now, std::chrono::milliseconds(kSlice)));
    }
}

}  // namespace qel::files

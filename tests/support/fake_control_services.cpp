// The recording screen and print fakes.
#include "tests/support/fake_control_services.h"

#include <algorithm>

#include "core/program/program.h"
#include "core/program/program_lists.h"
#include "core/shared/runtime_services.h"

namespace qel::test {

// The shared services keep a bare pointer to this object, so it has to stay at one address for as
// long as it is installed.
FakeScreenServices::FakeScreenServices()
{
    Services().screen = this;
}

FakeScreenServices::~FakeScreenServices()
{
    // The default comes back, not whatever was installed before, so use one screen fake at a time:
    // with two alive, the first to go uninstalls the other.
    Services().screen = &DefaultScreenServices();
}

std::unique_ptr<TWindow> FakeScreenServices::CreateBaseWindow(TPrgData& program)
{
    calls.push_back("CreateBaseWindow " + ProgramBaseName(program.fileName));
    // The window keeps a pointer to this object's windowLog and writes "freed" there when
    // destroyed, so it must go before the fake does.
    return std::make_unique<FakeWindow>("base:" + ProgramBaseName(program.fileName), &windowLog);
}

void FakeScreenServices::AttachProgram(TPrgData& program)
{
    calls.push_back("AttachProgram " + ProgramBaseName(program.fileName));
}

void FakeScreenServices::StartFormProgram(std::string_view name)
{
    calls.push_back("StartFormProgram " + std::string(name));
    // The call is recorded first, so whatever the hook causes comes after it in the list.
    if (onStartFormProgram) onStartFormProgram(name);
}

bool FakeScreenServices::PumpOneMessage()
{
    // With two steps the answers are true, true, then false for good, unless the test adds steps.
    if (pumps >= pumpScript.size()) return false;
    // The step may run a program that pumps again; the counter moves first.
    const std::size_t step = pumps++;
    pumpScript[step]();
    return true;
}

bool FakeScreenServices::PlaySoundFile(const std::string& path, int maxMilliseconds)
{
    calls.push_back("PlaySound " + path + " " + std::to_string(maxMilliseconds));
    return true;
}

bool FakeScreenServices::Called(std::string_view call) const
{
    // Compares whole lines, arguments included: "PlaySound" alone does not match "PlaySound a.wav
    // 500".
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

FakePrintServices::FakePrintServices()
{
    Services().print = this;
}

FakePrintServices::~FakePrintServices()
{
    Services().print = &DefaultPrintServices();
}

int32_t FakePrintServices::LineHeight(std::string_view font, int32_t size, bool bold)
{
    calls.push_back("LineHeight " + std::string(font) + " " + std::to_string(size) +
                    (bold ? " bold" : ""));
    // Depends on the size alone, so a test can work out positions: size 10 gives 105, bold or not.
    return size * 10 + 5;
}

}  // namespace qel::test

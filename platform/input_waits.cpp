// The scopes of running code and waits. See input_waits.h.
#include "platform/input_waits.h"

#include <QThread>
#include <cassert>
#include <vector>

namespace qel {
namespace {

// The last entry of the list is the innermost scope, and the only one WaitsForInput looks at.
struct Scope {
    bool waiting;
    int loopLevel;  // Qt's event-loop level when the scope began
};

std::vector<Scope>& Scopes()
{
    static std::vector<Scope> scopes;
    return scopes;
}

bool gStarting = false;

int LoopLevel()
{
    return QThread::currentThread()->loopLevel();
}

}  // namespace

RunningCode::RunningCode()
{
    Scopes().push_back({false, LoopLevel()});
}

RunningCode::~RunningCode()
{
    assert(!Scopes().empty() && !Scopes().back().waiting);
    Scopes().pop_back();
}

WaitingForInput::WaitingForInput()
{
    Scopes().push_back({true, LoopLevel()});
}

WaitingForInput::~WaitingForInput()
{
    assert(!Scopes().empty() && Scopes().back().waiting);
    Scopes().pop_back();
}

bool WaitsForInput()
{
    const std::vector<Scope>& scopes = Scopes();
    // With no scope open, a running event loop counts as a wait once starting is over.
    if (scopes.empty()) return !gStarting && LoopLevel() > 0;
    // Strictly greater: code begun at level 1 is no wait while the level stays 1, but a dialog's
    // own loop raises it to 2.
    return scopes.back().waiting || LoopLevel() > scopes.back().loopLevel;
}

void SetRuntimeStarting(bool starting)
{
    gStarting = starting;
}

}  // namespace qel

// Component targets of the posted-message queue. See component_messages.h.
#include "platform/component_messages.h"

#include <QObject>
#include <QPointer>
#include <unordered_map>

#include "platform/handles.h"

namespace qel {
namespace {

// Objects are keys only; the entry goes when the object's destroyed signal comes.
std::unordered_map<const QObject*, uint32_t>& Targets()
{
    static std::unordered_map<const QObject*, uint32_t> targets;
    return targets;
}

// Registers `id` as the object's target; the registry id goes with the object only when
// `ownsId`.
void Register(QObject* object, uint32_t id, bool ownsId)
{
    Targets().emplace(object, id);
    PostedMessages().setHandler(id, [guarded = QPointer<QObject>(object)](const PostedMessage& m) {
        if (auto* receiver = dynamic_cast<MessageReceiver*>(guarded.data()))
            receiver->handleMessage(m);
    });
    QObject::connect(object, &QObject::destroyed, [object, id, ownsId] {
        MessageQueue& queue = PostedMessages();
        queue.removeHandler(id);
        queue.removeTarget(id);
        if (ownsId) Handles().release(id);
        Targets().erase(object);
    });
}

}  // namespace

uint32_t MessageTargetOf(QObject* object)
{
    if (object == nullptr) return 0;
    auto& targets = Targets();
    if (auto it = targets.find(object); it != targets.end()) return it->second;

    const uint32_t id = Handles().add(HandleKind::Window, object);
    if (id == 0) return 0;
    Register(object, id, true);
    return id;
}

void UseMessageTarget(QObject* object, uint32_t id)
{
    if (object == nullptr || id == 0 || Targets().count(object) != 0) return;
    Register(object, id, false);
}

void PostMessageTo(QObject* target, uint32_t message, int64_t wParam, int64_t lParam)
{
    if (const uint32_t id = MessageTargetOf(target))
        PostedMessages().post(id, message, wParam, lParam);
}

}  // namespace qel

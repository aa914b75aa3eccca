// Posting messages to components: the stand-in for posting a window message to a window.
//
// A component becomes a target of the posted-message queue the first time something is
// posted to it (or its target is asked for). The queue calls it back through
// MessageReceiver after the current event has finished, as a posted window message would.
//
// Invariants:
//  - An object has one target id for its life, an id of the handle registry (a Window id, or
//    the handle it holds already), so it never collides with the other targets of the queue.
//  - When the object is destroyed its id is released, its handler removed and everything
//    still queued for it dropped; the handler holds the object as a QPointer besides, so a
//    message never reaches a dead object.
//  - An object that is no MessageReceiver drops what is posted to it, as a window without a
//    handler for a message ignores it.
//  - wParam and lParam keep their sign: a label location of -1 arrives as -1.
//
// GUI thread only, like the queue.
#pragma once

#include <cstdint>

#include "platform/message_queue.h"

class QObject;

namespace qel {

class MessageReceiver {
public:
    virtual void handleMessage(const PostedMessage& message) = 0;

protected:
    ~MessageReceiver() = default;
};

// The object's target id in PostedMessages(), registered on first use; 0 for null.
uint32_t MessageTargetOf(QObject* object);

// Makes `id`, an id of the handle registry the object already holds (a form's handle),
// its target instead of one of its own, so that what is posted to either reaches the same
// receiver. Before its first use; the object keeps releasing its id itself.
void UseMessageTarget(QObject* object, uint32_t id);

// Posts to the object; nothing for null.
void PostMessageTo(QObject* target, uint32_t message, int64_t wParam = 0, int64_t lParam = 0);

}  // namespace qel

/*
 * Posts messages to Qt objects through a shared queue and delivers them when the queue is
 * dispatched. Targets are known by a number instead of a pointer, which lets the queue outlive
 * them. An object gets its messages by also being a MessageReceiver.
 */
#include "platform/component_messages.h"

#include <gtest/gtest.h>

#include <QObject>
#include <memory>
#include <vector>

namespace qel {
namespace {

// Keeps a copy of each message, so the tests can inspect them after the dispatch.
struct Receiver : QObject, MessageReceiver {
    std::vector<PostedMessage> got;
    void handleMessage(const PostedMessage& m) override { got.push_back(m); }
};

// The queue is shared by the whole process, so it is emptied on both sides of a test.
struct ComponentMessages : ::testing::Test {
    void SetUp() override { PostedMessages().clear(); }
    void TearDown() override { PostedMessages().clear(); }
};

TEST_F(ComponentMessages, ArriveAfterwardsInOrderWithTheirSigns)
{
    Receiver form;
    PostMessageTo(&form, UM_RUNTRAP, -1);
    // 70000 does not fit in 16 bits, so a narrowed lParam would show.
    PostMessageTo(&form, UM_CTLMOUSEMOVE, -5, 70000);
    EXPECT_TRUE(form.got.empty());  // posted, never sent
    EXPECT_EQ(PostedMessages().dispatch(), 2);
    ASSERT_EQ(form.got.size(), 2u);
    EXPECT_EQ(form.got[0].message, UM_RUNTRAP);
    EXPECT_EQ(form.got[0].wParam, -1);
    EXPECT_EQ(form.got[1].wParam, -5);
    EXPECT_EQ(form.got[1].lParam, 70000);
    EXPECT_EQ(form.got[0].target, MessageTargetOf(&form));
}

TEST_F(ComponentMessages, ADeadTargetsMessagesAreDropped)
{
    auto grid = std::make_unique<Receiver>();
    Receiver form;
    PostMessageTo(grid.get(), UM_GRIDNAVKEY, 34);
    PostMessageTo(&form, UM_RUNTRAP, 7);
    // The id has to be taken while the object is still alive.
    const uint32_t gridTarget = MessageTargetOf(grid.get());
    grid.reset();
    // The message goes when its target is destroyed, before any dispatch.
    EXPECT_EQ(PostedMessages().size(), 1u);
    EXPECT_FALSE(PostedMessages().hasHandler(gridTarget));
    EXPECT_EQ(PostedMessages().dispatch(), 1);
    EXPECT_EQ(form.got.size(), 1u);
}

TEST_F(ComponentMessages, ATargetKeepsItsIdAndPlainObjectsIgnoreMessages)
{
    Receiver a;
    QObject plain;
    EXPECT_EQ(MessageTargetOf(&a), MessageTargetOf(&a));
    EXPECT_NE(MessageTargetOf(&a), MessageTargetOf(&plain));
    EXPECT_EQ(MessageTargetOf(nullptr), 0u);
    PostMessageTo(nullptr, UM_RUNTRAP);
    PostMessageTo(&plain, UM_RUNTRAP);
    // The null target queued nothing; the one message is for `plain`, and dispatch discards it.
    EXPECT_EQ(PostedMessages().size(), 1u);
    PostedMessages().dispatch();
    EXPECT_TRUE(PostedMessages().empty());
}

}  // namespace
}  // namespace qel

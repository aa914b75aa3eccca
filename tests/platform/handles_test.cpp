/*
 * Checks that a registry turns object pointers into ids that are positive as signed 32-bit
 * numbers, resolve only under the kind they were added with, and die for good on release. The
 * tests add local objects, look them up again by id and kind, then try stale, altered and made-up
 * ids. Only the last test goes through the shared Handles(); the others build a registry of their
 * own, so they cannot disturb each other.
 */
#include "platform/handles.h"

#include <gtest/gtest.h>

#include <set>

namespace qel {
namespace {

struct Form {
    static constexpr HandleKind kHandleKind = HandleKind::Form;
    int number = 0;
};
// Only its kind matters: asking for a Library under a Form's id must miss although the id is live.
struct Library {
    static constexpr HandleKind kHandleKind = HandleKind::Library;
};

bool Positive(uint32_t id)
{
    return static_cast<int32_t>(id) > 0;
}

TEST(HandleRegistry, FindsByIdAndKindUntilReleased)
{
    HandleRegistry registry;
    Form a{1}, b{2};
    const uint32_t idA = registry.add(&a);
    const uint32_t idB = registry.add(&b);
    EXPECT_TRUE(Positive(idA) && Positive(idB));
    EXPECT_NE(idA, idB);
    EXPECT_EQ(registry.find<Form>(idA), &a);
    EXPECT_EQ(registry.find<Form>(idB), &b);
    EXPECT_EQ(registry.find<Library>(idA), nullptr);
    EXPECT_EQ(registry.find(idA, HandleKind::Window), nullptr);
    EXPECT_EQ(registry.size(), 2u);

    EXPECT_TRUE(registry.release(idA));
    EXPECT_FALSE(registry.release(idA));
    EXPECT_EQ(registry.find<Form>(idA), nullptr);
    EXPECT_EQ(registry.find<Form>(idB), &b);
    EXPECT_EQ(registry.size(), 1u);
    // A null pointer is not stored; the 0 returned can never pass for an id, since ids are
    // positive.
    EXPECT_EQ(registry.add(HandleKind::Form, nullptr), 0u);
}

TEST(HandleRegistry, AReleasedIdStaysDeadWhenItsSlotIsReused)
{
    HandleRegistry registry;
    Form old{1}, fresh{2};
    const uint32_t stale = registry.add(&old);
    registry.release(stale);
    const uint32_t id = registry.add(&fresh);
    EXPECT_NE(id, stale);
    EXPECT_EQ(registry.find<Form>(stale), nullptr);
    EXPECT_FALSE(registry.release(stale));
    EXPECT_EQ(registry.find<Form>(id), &fresh);
}

TEST(HandleRegistry, ASlotIsRetiredRatherThanGivingAnIdTwice)
{
    HandleRegistry registry;
    Form f;
    std::set<uint32_t> given;
    // Releasing in every round lets one slot come back again and again, so with more rounds than
    // generations a counter that simply wrapped around would repeat an id.
    for (uint32_t i = 0; i < HandleRegistry::kMaxGeneration + 5; ++i) {
        const uint32_t id = registry.add(&f);
        ASSERT_TRUE(Positive(id));
        ASSERT_TRUE(given.insert(id).second) << "id " << id << " given twice";
        registry.release(id);
    }
    for (uint32_t id : given) EXPECT_EQ(registry.find<Form>(id), nullptr);
}

TEST(HandleRegistry, ForgedIdsAreNotFound)
{
    HandleRegistry registry;
    Form f;
    const uint32_t id = registry.add(&f);
    const uint32_t forged[] = {
        0,
        0xFFFFFFFF,                           // -1
        static_cast<uint32_t>(-int32_t(id)),  // the id negated
        id | 0x80000000u,                     // the id with the sign bit set
        0x7FFFFFFF,
        id + 1,                                  // the next slot, never used
        id & (HandleRegistry::kMaxSlots - 1),    // the slot without its generation
        id + (1u << HandleRegistry::kSlotBits),  // a later generation of the slot
    };
    for (uint32_t bad : forged) {
        EXPECT_EQ(registry.find(bad, HandleKind::Form), nullptr) << bad;
        EXPECT_FALSE(registry.release(bad)) << bad;
    }
    // The refused releases above must not have freed the real entry.
    EXPECT_EQ(registry.find<Form>(id), &f);
}

TEST(Handles, IsOneRegistry)
{
    Form f;
    const uint32_t id = Handles().add(&f);
    EXPECT_EQ(Handles().find<Form>(id), &f);
    // The shared registry outlives this test and f does not, so the entry has to go first.
    Handles().release(id);
}

}  // namespace
}  // namespace qel

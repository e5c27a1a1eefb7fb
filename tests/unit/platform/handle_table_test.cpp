#include "platform/handle_table.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace vq::test {
namespace {

using handles::Handle;
using handles::Table;

TEST(HandleTable, HandlesCountUpAndAStaleOneNeverReachesALaterObject) {
    Table<int> table;
    const Handle first = table.Add(std::make_shared<int>(1));
    EXPECT_EQ(first, 1u);
    ASSERT_NE(table.Remove(first), nullptr);
    EXPECT_EQ(table.Remove(first), nullptr) << "removed once only";
    EXPECT_TRUE(table.empty());

    // Enough further objects that later handles land in the slot the first
    // one had, before and after the table grows.
    std::vector<Handle> later;
    for (int i = 2; i <= 300; ++i) later.push_back(table.Add(std::make_shared<int>(i)));
    for (std::size_t i = 0; i < later.size(); ++i) {
        EXPECT_EQ(later[i], first + 1 + i) << "never reused";
        ASSERT_NE(table.Find(later[i]), nullptr);
        EXPECT_EQ(*table.Find(later[i]), static_cast<int>(i) + 2);
    }
    EXPECT_EQ(table.Find(first), nullptr);
    EXPECT_EQ(table.Find(0), nullptr);
    EXPECT_EQ(table.Find(later.back() + 64), nullptr) << "a handle not yet given";
}

TEST(HandleTable, ARemovedObjectLivesWhileAHolderKeepsIt) {
    Table<int> table;
    const Handle handle = table.Add(std::make_shared<int>(7));
    std::shared_ptr<int> held = table.Find(handle);
    const std::weak_ptr<int> watched = held;
    table.Remove(handle);
    EXPECT_EQ(table.Find(handle), nullptr);
    ASSERT_FALSE(watched.expired());
    EXPECT_EQ(*held, 7);
    held.reset();
    EXPECT_TRUE(watched.expired());
}

// Threads look their own objects up while another adds and removes enough to
// make the table grow several times: each lookup finds its object (run under
// ThreadSanitizer, also that no access races).
TEST(HandleTable, LookupsFindTheirObjectsWhileTheTableGrows) {
    Table<int> table;
    constexpr int kReaders = 4;
    std::vector<Handle> own;
    for (int i = 0; i < kReaders; ++i) own.push_back(table.Add(std::make_shared<int>(i)));
    std::atomic<bool> done{false};
    std::atomic<int> misses{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < kReaders; ++i) {
        readers.emplace_back([&, i] {
            while (!done.load()) {
                const std::shared_ptr<int> found = table.Find(own[static_cast<std::size_t>(i)]);
                if (found == nullptr || *found != i) misses.fetch_add(1);
            }
        });
    }
    std::vector<Handle> churned;
    for (int i = 0; i < 4000; ++i) churned.push_back(table.Add(std::make_shared<int>(-1)));
    for (const Handle handle : churned) table.Remove(handle);
    done = true;
    for (std::thread &reader : readers) reader.join();
    EXPECT_EQ(misses.load(), 0);
}

}  // namespace
}  // namespace vq::test

#include "tests/evpump/evpump_loop_thread.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace {

// Several producers post 100,000 tasks in all, spread over several loops;
// every task must run exactly once and each producer's tasks keep their order
// on each loop.
TEST(EvpumpStress, ManyProducersManyLoops) {
    constexpr int kLoops = 3;
    constexpr int kProducers = 8;
    constexpr int kTasksPerProducer = 12500;  // 100,000 in all

    std::vector<std::unique_ptr<LoopThread>> loops;
    // seen[loop][producer]: the sequence numbers in the order they ran; only
    // the loop's own thread writes its row.
    std::vector<std::vector<std::vector<int>>> seen(kLoops, std::vector<std::vector<int>>(kProducers));
    for (int l = 0; l < kLoops; ++l) loops.push_back(std::make_unique<LoopThread>());

    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p)
        producers.emplace_back([&, p] {
            for (int i = 0; i < kTasksPerProducer; ++i) {
                const int l = (i + p) % kLoops;
                const evpump::loop_id id = loops[l]->id();
                ASSERT_TRUE(evpump::run_on_thread(&id, [&seen, l, p, i] { seen[l][p].push_back(i); }, 0));
            }
        });
    for (auto& t : producers) t.join();
    for (auto& loop : loops) EXPECT_TRUE(loop->stop(0));  // run what is queued, then end

    size_t total = 0;
    for (int l = 0; l < kLoops; ++l)
        for (int p = 0; p < kProducers; ++p) {
            const auto& got = seen[l][p];
            total += got.size();
            std::vector<int> expected;
            for (int i = 0; i < kTasksPerProducer; ++i)
                if ((i + p) % kLoops == l) expected.push_back(i);
            EXPECT_EQ(got, expected) << "loop " << l << " producer " << p;
        }
    EXPECT_EQ(total, size_t(kProducers * kTasksPerProducer));
}

}  // namespace

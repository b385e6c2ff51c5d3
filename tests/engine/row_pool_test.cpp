#include "engine/row_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace tarnwick {
namespace {

// Collects finished ids until `count` came (or a long while passed).
std::vector<std::size_t> TakeAll(RowPool& pool, std::size_t count) {
  std::vector<std::size_t> ids;
  for (int i = 0; i < 1000 && ids.size() < count; ++i) {
    pool.TakeFinished(std::chrono::milliseconds(10), ids);
  }
  return ids;
}

// Every task runs once on a worker, never on the caller's thread, and what
// it wrote is there once its id was taken.
TEST(RowPool, RunsEachTaskOnceOffTheCallersThread) {
  for (const unsigned workers : {1u, 3u}) {
    SCOPED_TRACE(workers);
    RowPool pool(workers);
    ASSERT_EQ(pool.Workers(), workers);
    std::vector<std::thread::id> ranOn(8);
    std::vector<int> results(8, 0);
    for (std::size_t id = 0; id < 8; ++id) {
      pool.Run(id, [id, &ranOn, &results] {
        ranOn[id] = std::this_thread::get_id();
        results[id] = static_cast<int>(id) * 10;
      });
    }
    std::vector<std::size_t> ids = TakeAll(pool, 8);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 6, 7}));
    for (std::size_t id = 0; id < 8; ++id) {
      EXPECT_EQ(results[id], static_cast<int>(id) * 10) << id;
      EXPECT_NE(ranOn[id], std::this_thread::get_id()) << id;
    }
  }
}

// Without a worker (none could be started) a task runs as it is handed over,
// so a batch still ends.
TEST(RowPool, WithoutWorkersRunsTheTaskWhenHandedOver) {
  RowPool pool(0);
  EXPECT_EQ(pool.Workers(), 0u);
  bool ran = false;
  pool.Run(7, [&ran] { ran = true; });
  EXPECT_TRUE(ran);
  std::vector<std::size_t> ids;
  pool.TakeFinished(std::chrono::milliseconds(0), ids);
  EXPECT_EQ(ids, std::vector<std::size_t>{7});
}

}  // namespace
}  // namespace tarnwick

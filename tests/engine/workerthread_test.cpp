#include "engine/threading/workerthread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <numeric>
#include <thread>
#include <vector>

namespace {

// Notes the thread it is destroyed on.
struct NotesItsEnd {
    std::thread::id* endedOn;
    ~NotesItsEnd() { *endedOn = std::this_thread::get_id(); }
};

// The jobs queue up behind a slow first one; every job given runs, in the
// order given, before the thread ends, and what a job captured goes on the
// thread, right after the job.
TEST(WorkerThread, RunsEveryJobGivenInOrderAndDropsItThere)
{
    std::vector<int> order;
    std::thread::id ranOn;
    std::thread::id captureEndedOn;
    bool capturedAtItsJob = false;
    {
        engine::WorkerThread thread("test");
        thread.post([] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); });
        for (int i = 0; i < 100; ++i)
            thread.post([&order, &ranOn, i] {
                order.push_back(i);
                ranOn = std::this_thread::get_id();
            });
        thread.post([capture = std::make_shared<NotesItsEnd>(&captureEndedOn)] {});
        thread.post([&] { capturedAtItsJob = captureEndedOn == std::this_thread::get_id(); });
    }
    std::vector<int> given(100);
    std::iota(given.begin(), given.end(), 0);
    EXPECT_EQ(order, given);
    EXPECT_NE(ranOn, std::this_thread::get_id());
    EXPECT_EQ(captureEndedOn, ranOn);
    EXPECT_TRUE(capturedAtItsJob) << "the capture outlived its job";
}

} // namespace

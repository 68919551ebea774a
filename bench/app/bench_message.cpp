// Costs of the message system: field access, flattening, and the looper's round trip.

#include <app/Looper.h>
#include <app/Message.h>

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Times three kinds of work: adding and finding int32 fields by name, turning a large message into
// bytes and back, and posting batches to a looper until its thread has handled them. Names, sample
// messages and buffers are built ahead of the timed loops, so their cost stays out of the results.
// The looper case shares a counter between the posting thread and the loop thread, guarded by the
// looper's own mutex.
std::vector<std::string> field_names(int count) {
    std::vector<std::string> names;
    for (int i = 0; i < count; i++)
        names.push_back("field" + std::to_string(i));
    return names;
}

void BM_AddFind1000Fields(benchmark::State& state) {
    const std::vector<std::string> names = field_names(1000);
    for (auto _ : state) {
        BMessage message('bnch');
        for (int i = 0; i < 1000; i++)
            message.AddInt32(names[size_t(i)].c_str(), i);
        int64 sum = 0;
        for (int i = 0; i < 1000; i++) {
            int32 value;
            message.FindInt32(names[size_t(i)].c_str(), &value);
            sum += value;
        }
        benchmark::DoNotOptimize(sum);
    }
    // 1000 adds plus 1000 finds per iteration.
    state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_AddFind1000Fields);

// About 1 MiB: many small strings and numbers plus a few large raw values.
BMessage one_mebibyte() {
    BMessage message('mega');
    std::string path = "/home/user/music/some album/track with a longish name.flac";
    for (int i = 0; i < 8000; i++) {
        message.AddString("FileName", path.c_str());
        message.AddInt64("size", i);
    }
    // The 8000 paths (58 characters and a terminator) and int64 values hold 536,000 bytes; four
    // blobs of 131,072 bytes bring the payload to 1,060,288.
    std::vector<char> blob(128 * 1024, 'x');
    for (int i = 0; i < 4; i++)
        message.AddData("blob", B_RAW_TYPE, blob.data(), ssize_t(blob.size()), false);
    return message;
}

void BM_Flatten1MiB(benchmark::State& state) {
    BMessage message = one_mebibyte();
    std::vector<char> buffer(size_t(message.FlattenedSize()));
    for (auto _ : state) {
        message.Flatten(buffer.data(), ssize_t(buffer.size()));
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(state.iterations() * int64(buffer.size()));
}
BENCHMARK(BM_Flatten1MiB);

void BM_Unflatten1MiB(benchmark::State& state) {
    BMessage message = one_mebibyte();
    std::vector<char> buffer(size_t(message.FlattenedSize()));
    message.Flatten(buffer.data(), ssize_t(buffer.size()));
    for (auto _ : state) {
        BMessage back;
        if (back.Unflatten(buffer.data(), ssize_t(buffer.size())) != B_OK)
            state.SkipWithError("Unflatten failed");
        benchmark::DoNotOptimize(back);
    }
    state.SetBytesProcessed(state.iterations() * int64(buffer.size()));
}
BENCHMARK(BM_Unflatten1MiB);

// Counts handled messages and wakes the poster when the last one of a batch arrives.
class CountingLooper : public BLooper {
public:
    void MessageReceived(BMessage*) override {
        std::lock_guard<std::mutex> lock(mutex);
        // Equality holds once per batch, so the poster is woken for the last message instead of
        // for all 1000.
        if (++handled == expected)
            done.notify_one();
    }
    std::mutex mutex;
    std::condition_variable done;
    int64 handled = 0;
    int64 expected = -1;
};

void BM_LooperRoundTrip(benchmark::State& state) {
    constexpr int kBatch = 1000;
    auto* looper = new CountingLooper;
    looper->Run();
    BMessage message('ping');
    message.AddInt32("n", 1);
    for (auto _ : state) {
        {
            // Reset before the first post, or early messages would be counted towards the previous
            // batch.
            std::lock_guard<std::mutex> lock(looper->mutex);
            looper->handled = 0;
            looper->expected = kBatch;
        }
        for (int i = 0; i < kBatch; i++)
            looper->PostMessage(&message);
        std::unique_lock<std::mutex> lock(looper->mutex);
        // The predicate also covers a batch that was finished before the wait began.
        looper->done.wait(lock, [looper] { return looper->handled == kBatch; });
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    // Quit needs the looper locked and deletes it, hence the plain new above.
    looper->Lock();
    looper->Quit();
}
// The handling happens on the loop thread, whose CPU time the poster's own would not show.
BENCHMARK(BM_LooperRoundTrip)->UseRealTime();

} // namespace

BENCHMARK_MAIN();

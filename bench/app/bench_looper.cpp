// How often a looper's thread sleeps and wakes for a burst of posted messages, the way the archive
// add-on posts one message per entry: measured as the loop thread's voluntary context switches over
// 10,000 messages from one poster, printed with its goal. A loop that woke once per message would
// switch about as many times as messages were posted. The handler looks the posted path up, as a host
// asks the add-on about each entry path it receives.
//
// The figure counts every sleep of the loop thread, also those in glibc's malloc: the loop frees
// messages the poster allocated, and once the freeing thread's small cache is full each free takes the
// poster's arena lock. Run it with GLIBC_TUNABLES=glibc.malloc.tcache_count=60000 to see the looper's
// own wake-ups alone.

#include <app/Looper.h>
#include <app/Message.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <latch>

namespace {

constexpr int32 kMessages = 10000;

long voluntary_switches() {
    rusage usage;
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw;
}

class CountingLooper : public BLooper {
public:
    explicit CountingLooper(std::latch* done) : BLooper("burst"), fDone(done) {}
    void MessageReceived(BMessage* message) override {
        if (message->what != 'burs') {
            BLooper::MessageReceived(message);
            return;
        }
        if (fHandled == 0)
            fStart = voluntary_switches();
        const char* path = nullptr;
        struct stat st;
        if (message->FindString("FileName", &path) == B_OK)
            fFound += stat(path, &st) == 0;
        if (++fHandled == kMessages) {
            fSwitches = voluntary_switches() - fStart;
            fDone->count_down();
        }
    }
    std::atomic<long> fSwitches{0};

private:
    std::latch* fDone;
    int32 fHandled = 0;
    int32 fFound = 0;
    long fStart = 0;
};

} // namespace

int main() {
    constexpr long kGoal = 100;
    long worst = 0;
    for (int round = 0; round < 5; round++) {
        std::latch done(1);
        auto* looper = new CountingLooper(&done);
        looper->Run();
        BMessage message('burs');
        message.AddString("FileName", "/tmp/kestrune-1000/ZEPAR/some/archive.zip/0/track.wav");
        for (int32 i = 0; i < kMessages; i++)
            looper->PostMessage(&message);
        done.wait();
        worst = std::max(worst, looper->fSwitches.load());
        looper->Lock();
        looper->Quit();
    }
    printf("looper: voluntary context switches of the loop thread for %d posted messages (worst of 5): %ld  "
           "goal <= %ld  %s\n",
           int(kMessages), worst, kGoal, worst <= kGoal ? "met" : "MISSED");
    return 0;
}

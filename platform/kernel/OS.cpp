#include <kernel/OS.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>

#include <linux/futex.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

namespace {

// The signal that parks a thread for suspend_thread. Realtime signals queue and carry a value, which
// hands the handler its thread's record without any lookup.
int suspend_signal() {
    return SIGRTMIN + 6;
}

// Finished threads whose exit value nobody collected; the oldest are forgotten beyond this many.
constexpr size_t kMaxUnwaited = 4096;

struct ThreadRecord {
    thread_id id = -1;
    std::string name;
    int32 priority = B_NORMAL_PRIORITY;
    thread_func func = nullptr;
    void* data = nullptr;
    pthread_t pthread{};
    // Threads the kernel did not spawn (the main thread, std::thread) get a record when they first ask
    // for their id.
    bool adopted = false;

    // Guarded by the registry's mutex.
    bool started = false;
    bool killed = false;
    bool exited = false;
    bool finished = false;
    int asleep = 0;
    int waiting = 0;
    status_t exitValue = B_INTERRUPTED;

    // Futex words, also touched by the signal handler: 1 while the thread is to stay parked, and 1
    // while it actually is.
    std::atomic<int> suspendRequested{0};
    std::atomic<int> parked{0};
};

struct Registry {
    std::mutex mutex;
    // Every change of any record's state; waiters check their own condition.
    std::condition_variable changed;
    std::map<thread_id, std::shared_ptr<ThreadRecord>> threads;
    std::deque<thread_id> unwaited;
    thread_id nextId = 1;
};

// Never destroyed: detached threads may still use it while the process exits.
Registry& registry() {
    static Registry* instance = new Registry;
    return *instance;
}

void futex_wait(std::atomic<int>* word, int expected, const timespec* timeout) {
    syscall(SYS_futex, reinterpret_cast<int*>(word), FUTEX_WAIT_PRIVATE, expected, timeout, nullptr, 0);
}

void futex_wake(std::atomic<int>* word) {
    syscall(SYS_futex, reinterpret_cast<int*>(word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

// How long a thread that waits for another one to park or unpark sleeps between two looks.
constexpr timespec kPollSlice = {0, 1000000};

void lift_suspension(ThreadRecord* record) {
    record->suspendRequested.store(0);
    futex_wake(&record->suspendRequested);
}

// Parks the calling thread until its suspension is lifted. Async-signal-safe: atomics and futexes.
void park(ThreadRecord* record) {
    record->parked.store(1);
    futex_wake(&record->parked);
    while (record->suspendRequested.load() == 1)
        futex_wait(&record->suspendRequested, 1, nullptr);
    record->parked.store(0);
    futex_wake(&record->parked);
}

void suspend_handler(int, siginfo_t* info, void*) {
    int savedErrno = errno;
    if (info->si_code == SI_QUEUE && info->si_value.sival_ptr != nullptr)
        park(static_cast<ThreadRecord*>(info->si_value.sival_ptr));
    errno = savedErrno;
}

void install_suspend_handler() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action;
        std::memset(&action, 0, sizeof(action));
        action.sa_sigaction = suspend_handler;
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&action.sa_mask);
        sigaction(suspend_signal(), &action, nullptr);
    });
}

// Turns off cancellation while the kernel itself waits or keeps its books, so that no thread is ended
// half-way through them (or holding the registry's mutex); kill requests are seen through the record's
// killed flag instead.
class NoCancel {
public:
    NoCancel() { pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &fOld); }
    ~NoCancel() { pthread_setcancelstate(fOld, nullptr); }
    NoCancel(const NoCancel&) = delete;
    NoCancel& operator=(const NoCancel&) = delete;

private:
    int fOld;
};

// Holds the registry's mutex with the suspend signal blocked: a thread parked while holding the
// mutex would stop every other kernel call, including the resume_thread that would free it. Nor can
// the holder be cancelled.
class Lock {
public:
    Lock() {
        sigset_t block;
        sigemptyset(&block);
        sigaddset(&block, suspend_signal());
        pthread_sigmask(SIG_BLOCK, &block, &fOldMask);
        fLock = std::unique_lock<std::mutex>(registry().mutex);
    }
    ~Lock() {
        if (fLock.owns_lock())
            fLock.unlock();
        pthread_sigmask(SIG_SETMASK, &fOldMask, nullptr);
    }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

    void Wait() { registry().changed.wait(fLock); }
    void Unlock() { fLock.unlock(); }

private:
    NoCancel fNoCancel;
    sigset_t fOldMask;
    std::unique_lock<std::mutex> fLock;
};

void copy_name(std::string& into, const char* name) {
    into.assign(name != nullptr ? name : "unnamed thread");
    if (into.size() > B_OS_NAME_LENGTH - 1)
        into.resize(B_OS_NAME_LENGTH - 1);
}

// Linux keeps at most 15 bytes of a thread's name; debuggers and top show them.
void set_native_name(pthread_t thread, const std::string& name) {
    pthread_setname_np(thread, name.substr(0, 15).c_str());
}

int32 clamp_priority(int32 priority) {
    return std::clamp<int32>(priority, 1, B_REAL_TIME_PRIORITY);
}

void finish(ThreadRecord* record, status_t exitValue);

// The calling thread's record, for threads the kernel did not spawn; finishes it when the thread ends.
struct CurrentThread {
    std::shared_ptr<ThreadRecord> record;
    ~CurrentThread() {
        if (record && record->adopted)
            finish(record.get(), 0);
    }
};

thread_local CurrentThread tCurrent;
// The record of a thread spawn_thread made, set by its entry, which keeps the record alive for the
// thread's life. A plain pointer: touching a thread-local with a destructor registers that destructor,
// and glibc ends the process when it cannot (memory ran out), before the thread could fail softly.
thread_local ThreadRecord* tSpawned = nullptr;

// Gives record the next id and publishes it. Call with the lock held.
void register_record(const std::shared_ptr<ThreadRecord>& record) {
    record->id = registry().nextId++;
    registry().threads[record->id] = record;
}

// Lets a thread run: starts it when it has not started yet, lifts its suspension when it is
// suspended. False when it was neither. Call with the lock held.
bool release(ThreadRecord* record) {
    if (!record->started)
        record->started = true;
    else if (record->suspendRequested.load() == 1)
        lift_suspension(record);
    else
        return false;
    registry().changed.notify_all();
    return true;
}

// Call with the lock held.
std::shared_ptr<ThreadRecord> find_record(thread_id id, bool includeFinished = false) {
    Registry& reg = registry();
    auto it = reg.threads.find(id);
    if (it == reg.threads.end() || (it->second->finished && !includeFinished))
        return nullptr;
    return it->second;
}

ThreadRecord* current_record() {
    if (tSpawned != nullptr)
        return tSpawned;
    if (!tCurrent.record) {
        auto record = std::make_shared<ThreadRecord>();
        record->adopted = true;
        record->started = true;
        record->pthread = pthread_self();
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof(name));
        copy_name(record->name, name);
        Lock lock;
        register_record(record);
        tCurrent.record = record;
    }
    return tCurrent.record.get();
}

void finish(ThreadRecord* record, status_t exitValue) {
    Lock lock;
    Registry& reg = registry();
    // An adopted thread that called exit_thread comes here twice: from exit_thread and at its end.
    if (record->finished)
        return;
    record->finished = true;
    record->exitValue = exitValue;
    // A suspension that arrives this late would park a thread that has already ended.
    lift_suspension(record);
    reg.unwaited.push_back(record->id);
    while (reg.unwaited.size() > kMaxUnwaited) {
        auto it = reg.threads.find(reg.unwaited.front());
        if (it != reg.threads.end() && it->second->finished)
            reg.threads.erase(it);
        reg.unwaited.pop_front();
    }
    reg.changed.notify_all();
}

// Ends the calling thread when somebody asked kill_thread to end it.
void exit_if_killed() {
    ThreadRecord* self = tSpawned != nullptr ? tSpawned : tCurrent.record.get();
    if (self == nullptr)
        return;
    bool killed;
    {
        Lock lock;
        killed = self->killed;
    }
    if (killed)
        pthread_exit(nullptr);
}

// Waits until record has finished or the caller, self, is killed; true when killed.
bool wait_until_finished(Lock& lock, const ThreadRecord& record, const ThreadRecord& self) {
    while (!record.finished && !self.killed)
        lock.Wait();
    return self.killed;
}

// Ends a caller that was killed while it waited for another thread: by its pending cancellation,
// or else through the killed flag.
void end_killed_waiter() {
    pthread_testcancel();
    exit_if_killed();
}

// Ends the thread's record however the thread ends: return, exit_thread or cancellation.
struct Finisher {
    std::shared_ptr<ThreadRecord> record;
    bool returned = false;
    status_t result = 0;
    ~Finisher() {
        status_t value = B_INTERRUPTED;
        if (returned) {
            value = result;
        } else {
            Lock lock;
            if (record->exited)
                value = record->exitValue;
        }
        finish(record.get(), value);
    }
};

void* thread_entry(void* arg) {
    std::shared_ptr<ThreadRecord> record(*static_cast<std::shared_ptr<ThreadRecord>*>(arg));
    delete static_cast<std::shared_ptr<ThreadRecord>*>(arg);

    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, nullptr);
    pthread_setcanceltype(PTHREAD_CANCEL_DEFERRED, nullptr);
    // The creator's mask may block the suspend signal; this thread must be able to take it.
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, suspend_signal());
    pthread_sigmask(SIG_UNBLOCK, &unblock, nullptr);
    tSpawned = record.get();

    {
        Lock lock;
        while (!record->started && !record->killed)
            lock.Wait();
        if (record->killed) {
            lock.Unlock();
            finish(record.get(), B_INTERRUPTED);
            return nullptr;
        }
        set_native_name(pthread_self(), record->name);
    }

    Finisher finisher{record};
    pthread_setcancelstate(PTHREAD_CANCEL_ENABLE, nullptr);
    status_t result = record->func(record->data);
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, nullptr);
    finisher.result = result;
    finisher.returned = true;
    return nullptr;
}

// Marks the caller as sleeping or waiting while it blocks, for get_thread_info.
class StateMark {
public:
    explicit StateMark(int ThreadRecord::*field) : fField(field), fRecord(current_record()) {
        Lock lock;
        (fRecord->*fField)++;
    }
    ~StateMark() {
        Lock lock;
        (fRecord->*fField)--;
    }
    StateMark(const StateMark&) = delete;
    StateMark& operator=(const StateMark&) = delete;

private:
    int ThreadRecord::*fField;
    ThreadRecord* fRecord;
};

bigtime_t to_bigtime(const timespec& ts) {
    return bigtime_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

timespec to_timespec(bigtime_t micros) {
    timespec ts;
    ts.tv_sec = time_t(micros / 1000000);
    ts.tv_nsec = long(micros % 1000000) * 1000;
    return ts;
}

} // namespace

thread_id spawn_thread(thread_func func, const char* name, int32 priority, void* data) {
    if (func == nullptr)
        return B_BAD_VALUE;
    install_suspend_handler();

    // Everything the new thread needs is allocated before its record is published: a record left
    // registered by a failed spawn would be a thread that never ends for find_thread and its waiters.
    std::shared_ptr<ThreadRecord> record;
    std::unique_ptr<std::shared_ptr<ThreadRecord>> arg;
    try {
        record = std::make_shared<ThreadRecord>();
        arg = std::make_unique<std::shared_ptr<ThreadRecord>>(record);
        copy_name(record->name, name);
        record->priority = clamp_priority(priority);
        record->func = func;
        record->data = data;
        Lock lock;
        register_record(record);
    } catch (const std::bad_alloc&) {
        return B_NO_MEMORY;
    }

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t pthread;
    // The record is published before the thread exists, so the new thread may already look itself up;
    // its pthread handle is stored under the lock before anyone can act on it.
    int error;
    {
        Lock lock;
        error = pthread_create(&pthread, &attr, thread_entry, arg.get());
        if (error == 0) {
            record->pthread = pthread;
            // The thread owns it now.
            arg.release();
        } else {
            registry().threads.erase(record->id);
        }
    }
    pthread_attr_destroy(&attr);
    if (error != 0)
        return error == EAGAIN ? status_t(B_NO_MORE_THREADS) : status_t(B_NO_MEMORY);
    return record->id;
}

status_t resume_thread(thread_id thread) {
    Lock lock;
    auto record = find_record(thread);
    if (!record)
        return B_BAD_THREAD_ID;
    return release(record.get()) ? status_t(B_OK) : status_t(B_BAD_THREAD_STATE);
}

status_t suspend_thread(thread_id thread) {
    install_suspend_handler();
    ThreadRecord* self = current_record();
    std::shared_ptr<ThreadRecord> record;
    {
        Lock lock;
        record = find_record(thread);
        if (!record)
            return B_BAD_THREAD_ID;
        // Not started yet, or already suspended: nothing to do.
        if (!record->started || record->suspendRequested.load() == 1)
            return B_OK;
        record->suspendRequested.store(1);
        if (record.get() != self) {
            sigval value;
            value.sival_ptr = record.get();
            // The thread has not finished (checked under the lock that finish takes), so its handle is
            // still valid.
            if (pthread_sigqueue(record->pthread, suspend_signal(), value) != 0) {
                record->suspendRequested.store(0);
                return B_BAD_THREAD_ID;
            }
        }
    }
    if (record.get() == self) {
        park(self);
        exit_if_killed();
        return B_OK;
    }
    // Return once the thread is parked, or cannot run our code anyway (it is inside a kernel wait,
    // where the signal stays blocked until it leaves), or somebody resumed it meanwhile.
    bigtime_t deadline = system_time() + 5000000;
    while (record->parked.load() == 0 && system_time() < deadline) {
        {
            Lock lock;
            if (record->finished || record->suspendRequested.load() == 0 || record->waiting > 0)
                break;
        }
        futex_wait(&record->parked, 0, &kPollSlice);
    }
    return B_OK;
}

status_t wait_for_thread(thread_id thread, status_t* exitValue) {
    ThreadRecord* self = current_record();
    if (thread == self->id)
        return B_WOULD_BLOCK;
    std::shared_ptr<ThreadRecord> record;
    bool killed = false;
    {
        NoCancel noCancel;
        StateMark mark(&ThreadRecord::waiting);
        Lock lock;
        record = find_record(thread, true);
        if (!record)
            return B_BAD_THREAD_ID;
        // A suspended thread would never end: it is resumed, as the platform does.
        release(record.get());
        killed = wait_until_finished(lock, *record, *self);
        if (!killed) {
            if (exitValue != nullptr)
                *exitValue = record->exitValue;
            // Collected: the id is gone from now on.
            registry().threads.erase(record->id);
        }
    }
    if (killed)
        end_killed_waiter();
    return B_OK;
}

status_t kill_thread(thread_id thread) {
    ThreadRecord* self = current_record();
    std::shared_ptr<ThreadRecord> record;
    {
        Lock lock;
        record = find_record(thread);
        if (!record)
            return B_BAD_THREAD_ID;
        record->killed = true;
        registry().changed.notify_all();
        if (record.get() == self)
            return B_OK;
        lift_suspension(record.get());
    }
    // Let a parked thread leave its signal handler before it is cancelled, so that the unwinding never
    // starts inside the handler.
    for (int i = 0; i < 1000 && record->parked.load() == 1; i++) {
        futex_wait(&record->parked, 1, &kPollSlice);
    }
    bool killed;
    {
        NoCancel noCancel;
        Lock lock;
        if (record->started && !record->finished)
            pthread_cancel(record->pthread);
        killed = wait_until_finished(lock, *record, *self);
    }
    // Killed while waiting for the other one to end.
    if (killed)
        end_killed_waiter();
    return B_OK;
}

void exit_thread(status_t status) {
    ThreadRecord* self = current_record();
    {
        Lock lock;
        self->exited = true;
        self->exitValue = status;
    }
    if (self->adopted) {
        // Adopted threads have no Finisher; their record ends here.
        finish(self, status);
    }
    pthread_exit(nullptr);
}

status_t rename_thread(thread_id thread, const char* newName) {
    if (newName == nullptr)
        return B_BAD_VALUE;
    Lock lock;
    auto record = find_record(thread);
    if (!record)
        return B_BAD_THREAD_ID;
    copy_name(record->name, newName);
    if (record->started)
        set_native_name(record->pthread, record->name);
    return B_OK;
}

status_t set_thread_priority(thread_id thread, int32 newPriority) {
    Lock lock;
    auto record = find_record(thread);
    if (!record)
        return B_BAD_THREAD_ID;
    int32 old = record->priority;
    record->priority = clamp_priority(newPriority);
    return old;
}

status_t _get_thread_info(thread_id thread, thread_info* info, size_t infoSize) {
    if (info == nullptr || infoSize < sizeof(thread_info))
        return B_BAD_VALUE;
    Lock lock;
    auto record = find_record(thread);
    if (!record)
        return B_BAD_THREAD_ID;
    thread_info result;
    std::memset(&result, 0, sizeof(result));
    result.thread = record->id;
    result.team = getpid();
    std::strncpy(result.name, record->name.c_str(), B_OS_NAME_LENGTH - 1);
    if (!record->started || record->suspendRequested.load() == 1)
        result.state = B_THREAD_SUSPENDED;
    else if (record->asleep > 0)
        result.state = B_THREAD_ASLEEP;
    else if (record->waiting > 0)
        result.state = B_THREAD_WAITING;
    else
        result.state = B_THREAD_RUNNING;
    result.priority = record->priority;
    result.sem = -1;
    clockid_t clock;
    timespec cpu;
    if (pthread_getcpuclockid(record->pthread, &clock) == 0 && clock_gettime(clock, &cpu) == 0)
        result.user_time = to_bigtime(cpu);
    pthread_attr_t attr;
    if (pthread_getattr_np(record->pthread, &attr) == 0) {
        void* stack = nullptr;
        size_t size = 0;
        if (pthread_attr_getstack(&attr, &stack, &size) == 0) {
            result.stack_base = stack;
            result.stack_end = static_cast<char*>(stack) + size;
        }
        pthread_attr_destroy(&attr);
    }
    *info = result;
    return B_OK;
}

thread_id find_thread(const char* name) {
    if (name == nullptr)
        return current_record()->id;
    Lock lock;
    for (const auto& [id, record] : registry().threads) {
        if (!record->finished && record->name == name)
            return id;
    }
    return B_NAME_NOT_FOUND;
}

status_t snooze(bigtime_t microseconds) {
    if (microseconds < 0)
        return B_BAD_VALUE;
    bigtime_t now = system_time();
    bigtime_t until = microseconds > B_INFINITE_TIMEOUT - now ? B_INFINITE_TIMEOUT : now + microseconds;
    return snooze_until(until, B_SYSTEM_TIMEBASE);
}

status_t snooze_until(bigtime_t time, int timeBase) {
    if (timeBase != B_SYSTEM_TIMEBASE)
        return B_BAD_VALUE;
    exit_if_killed();
    {
        StateMark mark(&ThreadRecord::asleep);
        // An absolute deadline, so that a suspension or another signal does not lengthen the sleep.
        timespec deadline = to_timespec(time);
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR)
            exit_if_killed();
    }
    exit_if_killed();
    return B_OK;
}

bigtime_t system_time() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return to_bigtime(now);
}

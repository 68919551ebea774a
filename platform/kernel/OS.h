#pragma once
/// Kernel kit: threads, time and atomic operations, with the platform's names and values, on pthreads.
///
/// Threads are created suspended by spawn_thread and start at resume_thread. Every thread id names a
/// record that outlives its thread until somebody collects the exit value with wait_for_thread (the
/// most recent unwaited ends are kept; very old ones are forgotten).
///
/// How a thread is ended from outside: Linux has no call that kills one thread of a process, so
/// kill_thread cancels it (deferred cancellation). A thread that has not started yet ends without
/// running its function; a suspended thread is woken first; a running thread ends at its next
/// cancellation point: any blocking system call, snooze, wait_for_thread or suspension. Its stack
/// is unwound, so destructors run (a catch (...) block on the way must rethrow). kill_thread on
/// another thread returns only once that thread has ended, so its caller may free whatever the thread
/// was using. kill_thread on the calling thread only marks it: the thread ends at its next snooze,
/// wait_for_thread or suspension, or when its function returns, whose result then stays the exit
/// value. That lets an object that deletes itself on its own thread call kill_thread from its
/// destructor, free its memory and still return its result (use exit_thread to end at once).
///
/// suspend_thread really stops a running thread: a signal (SIGRTMIN + 6) parks it in its handler
/// until resume_thread. A suspended thread may hold locks of the C library (as on the original).
///
/// Priorities are kept and reported; Linux scheduling of ordinary threads is not changed by them.
/// Exit value of a thread ended by kill_thread: B_INTERRUPTED.

#include <support/SupportDefs.h>

#include <atomic>

typedef int32 thread_id;
typedef int32 team_id;
typedef int32 sem_id;

/// The function a spawned thread runs; its result becomes the thread's exit value.
typedef int32 (*thread_func)(void* data);

#define B_OS_NAME_LENGTH 32
#define B_INFINITE_TIMEOUT (9223372036854775807LL)
#define B_SYSTEM_TIMEBASE 0

/// Thread states, as get_thread_info reports them.
typedef enum {
    B_THREAD_RUNNING = 1,
    B_THREAD_READY = 2,
    B_THREAD_RECEIVING = 3,
    B_THREAD_ASLEEP = 4,
    B_THREAD_SUSPENDED = 5,
    B_THREAD_WAITING = 6,
} thread_state;

/// Thread priorities.
enum {
    B_IDLE_PRIORITY = 0,
    B_LOWEST_ACTIVE_PRIORITY = 1,
    B_LOW_PRIORITY = 5,
    B_NORMAL_PRIORITY = 10,
    B_DISPLAY_PRIORITY = 15,
    B_URGENT_DISPLAY_PRIORITY = 20,
    B_REAL_TIME_DISPLAY_PRIORITY = 100,
    B_URGENT_PRIORITY = 110,
    B_REAL_TIME_PRIORITY = 120,
};

/// What get_thread_info tells about a thread.
typedef struct {
    thread_id thread;
    team_id team;
    char name[B_OS_NAME_LENGTH];
    thread_state state;
    int32 priority;
    sem_id sem;
    bigtime_t user_time;
    bigtime_t kernel_time;
    void* stack_base;
    void* stack_end;
} thread_info;

/// Creates a suspended thread that will run func(data); returns its id or a negative status.
thread_id spawn_thread(thread_func func, const char* name, int32 priority, void* data);
/// Starts a spawned thread or continues a suspended one; B_BAD_THREAD_STATE when it is neither.
status_t resume_thread(thread_id thread);
/// Stops a thread until resume_thread; returns once the thread is parked (at once for the caller).
status_t suspend_thread(thread_id thread);
/// Waits until the thread ends and stores its exit value; a thread not yet started or suspended is
/// resumed first. B_WOULD_BLOCK for the calling thread itself.
status_t wait_for_thread(thread_id thread, status_t* exitValue);
/// Ends a thread from outside (see the top of this header for how, and for the calling thread).
status_t kill_thread(thread_id thread);
/// Ends the calling thread at once with the given exit value, unwinding its stack.
void exit_thread(status_t status);
/// Gives a thread a new name (cut to B_OS_NAME_LENGTH - 1 bytes).
status_t rename_thread(thread_id thread, const char* newName);
/// Sets a thread's priority; returns the previous priority or a negative status.
status_t set_thread_priority(thread_id thread, int32 newPriority);
/// Fills info (of infoSize bytes, at least sizeof(thread_info)) about a live thread.
status_t _get_thread_info(thread_id thread, thread_info* info, size_t infoSize);
/// Fills info about a live thread.
inline status_t get_thread_info(thread_id thread, thread_info* info) {
    return _get_thread_info(thread, info, sizeof(*info));
}
/// The id of the live thread with that name, or of the calling thread when name is NULL;
/// B_NAME_NOT_FOUND when no thread has the name.
thread_id find_thread(const char* name);

/// Sleeps for the given number of microseconds (at least); B_OK, B_BAD_VALUE for a negative time.
status_t snooze(bigtime_t microseconds);
/// Sleeps until the given system_time.
status_t snooze_until(bigtime_t time, int timeBase = B_SYSTEM_TIMEBASE);
/// Microseconds on a monotonic clock since an arbitrary fixed point (the boot, on Linux).
bigtime_t system_time();

/// Adds to *value atomically; returns the value before.
inline int32 atomic_add(int32* value, int32 addValue) {
    return std::atomic_ref<int32>(*value).fetch_add(addValue);
}
/// Ors into *value atomically; returns the value before.
inline int32 atomic_or(int32* value, int32 orValue) {
    return std::atomic_ref<int32>(*value).fetch_or(orValue);
}
/// Ands into *value atomically; returns the value before.
inline int32 atomic_and(int32* value, int32 andValue) {
    return std::atomic_ref<int32>(*value).fetch_and(andValue);
}
/// Reads *value atomically.
inline int32 atomic_get(int32* value) {
    return std::atomic_ref<int32>(*value).load();
}
/// Stores newValue atomically; returns the value before.
inline int32 atomic_set(int32* value, int32 newValue) {
    return std::atomic_ref<int32>(*value).exchange(newValue);
}
/// Stores newValue when *value equals testAgainst; returns the value before either way.
inline int32 atomic_test_and_set(int32* value, int32 newValue, int32 testAgainst) {
    std::atomic_ref<int32>(*value).compare_exchange_strong(testAgainst, newValue);
    return testAgainst;
}

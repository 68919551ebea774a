#include <base/TThread.h>

namespace vornak {

TThread::TThread(const char* threadName, int32 priority)
    : stopRequested(false), threadId(-1), autoDelete(false), finished(false) {
    threadId = spawn_thread(RunThread, threadName, priority, this);
}

// With autoDelete this runs on the object's own thread; kill_thread then only marks the thread, so
// RunThread still frees the memory and returns Execute's result.
TThread::~TThread() {
    kill_thread(threadId);
}

bool TThread::Resume() {
    return resume_thread(threadId) == B_OK;
}

bool TThread::Suspend() {
    return suspend_thread(threadId) == B_OK;
}

bool TThread::Wait() {
    status_t exitValue;
    wait_for_thread(threadId, &exitValue);
    return true;
}

bool TThread::Terminate() {
    stopRequested = true;
    return true;
}

bool TThread::SetName(const char* threadName) {
    return rename_thread(threadId, threadName) == B_OK;
}

bool TThread::SetAutoDelete(bool value) {
    autoDelete = value;
    return true;
}

bool TThread::IsTerminated() const {
    return finished;
}

bool TThread::IsSuspended() const {
    thread_info info;
    if (_get_thread_info(threadId, &info, sizeof(thread_info)) != B_OK)
        return false;
    return info.state == B_THREAD_SUSPENDED;
}

int32 TThread::RunThread(void* data) {
    TThread* thread = static_cast<TThread*>(data);
    int32 result = thread->Execute();
    // Read before finished is raised: from then on an owner may delete an object it still owns.
    bool selfDelete = thread->autoDelete;
    thread->finished = true;
    if (selfDelete)
        delete thread;
    return result;
}

} // namespace vornak

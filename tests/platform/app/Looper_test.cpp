/*
 * Runs BLooper and BMessenger on real threads and checks delivery order, routing, locking,
 * quitting and replies. Most tests build a HookLooper whose lambda runs on the loop's thread and
 * writes into locals of the test body, so those locals have to outlive the loop. The usual path is
 * Run, post or send, Lock, Quit, then a wait on the latch that the looper's destructor counts
 * down. Loopers are made with new and not deleted by the test, because quitting deletes them.
 * Semaphores hold the loop inside a hook where a test needs a known queue state.
 */
#include <app/Handler.h>
#include <app/Looper.h>
#include <app/Messenger.h>

#include <gtest/gtest.h>

#include <functional>
#include <latch>
#include <map>
#include <mutex>
#include <semaphore>
#include <thread>
#include <vector>

namespace {

using Hook = std::function<void(BHandler* self, BMessage* message)>;

// Passes itself to the hook, so one lambda can serve several handlers and tell them apart. Calling
// an empty hook would throw, so a handler built with nullptr must not get messages.
class HookHandler : public BHandler {
public:
    HookHandler(const char* name, Hook hook) : BHandler(name), fHook(std::move(hook)) {}
    void MessageReceived(BMessage* message) override { fHook(this, message); }

private:
    Hook fHook;
};

// A looper that hands every message to a hook and can signal its own deletion.
class HookLooper : public BLooper {
public:
    // The latch is borrowed and has to stay alive until the destructor has run. With nullptr the
    // deletion goes unsignalled.
    explicit HookLooper(Hook hook, int32 capacity = B_LOOPER_PORT_DEFAULT_CAPACITY,
                        std::latch* deleted = nullptr)
        : BLooper("hook looper", B_NORMAL_PRIORITY, capacity), fHook(std::move(hook)), fDeleted(deleted) {}
    ~HookLooper() override {
        if (fDeleted)
            fDeleted->count_down();
    }
    void MessageReceived(BMessage* message) override {
        if (fHook)
            fHook(this, message);
        else
            BLooper::MessageReceived(message);
    }

private:
    Hook fHook;
    std::latch* fDeleted;
};

} // namespace

TEST(Looper, DeliversInOrderFromSeveralThreadsAndQuitHandlesWhatWasPosted) {
    // Four senders with 400 messages each make 1600. Order between senders is left open; each
    // sender's own numbers must arrive as 0, 1, 2 and so on.
    constexpr int kThreads = 4;
    constexpr int kPerThread = 400;
    // Filled on the loop's thread alone and read after deleted.wait(), so it needs no mutex.
    std::vector<std::pair<int32, int32>> received;
    std::latch deleted(1);
    auto* looper = new HookLooper(
        [&](BHandler*, BMessage* m) {
            int32 sender = -1, seq = -1;
            m->FindInt32("sender", &sender);
            m->FindInt32("seq", &seq);
            received.emplace_back(sender, seq);
        },
        B_LOOPER_PORT_DEFAULT_CAPACITY, &deleted);
    ASSERT_GE(looper->Run(), 0);
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; t++) {
        posters.emplace_back([looper, t] {
            for (int i = 0; i < kPerThread; i++) {
                BMessage m('post');
                m.AddInt32("sender", t);
                m.AddInt32("seq", i);
                // A failed ASSERT returns from the lambda only, so the joins below still run.
                ASSERT_EQ(looper->PostMessage(&m), B_OK);
            }
        });
    }
    for (auto& p : posters)
        p.join();
    // Quit requires the lock and takes it away together with the looper, so no Unlock follows.
    ASSERT_TRUE(looper->Lock());
    looper->Quit();
    deleted.wait();

    ASSERT_EQ(received.size(), size_t(kThreads * kPerThread));
    std::map<int32, int32> next;
    for (auto [sender, seq] : received) {
        // next[sender] starts at 0 on first use. For 0, 1, 3 the third check compares 3 with 2 and
        // fails.
        ASSERT_EQ(seq, next[sender]) << "sender " << sender;
        next[sender]++;
    }
}

TEST(Looper, RoutesToTargetPreferredOrItselfAndKeepsTheLock) {
    std::vector<std::pair<std::string, uint32>> log;
    // Both flags can only go from true to false, so a single bad message is still visible at the
    // end.
    bool lockedWhileHandling = true;
    bool currentIsMessage = true;
    BMessage* detached = nullptr;
    auto record = [&](BHandler* self, BMessage* m) {
        log.emplace_back(self->Name(), m->what);
        lockedWhileHandling = lockedWhileHandling && self->Looper()->IsLocked();
        currentIsMessage = currentIsMessage && self->Looper()->CurrentMessage() == m;
        // Detaching moves ownership to the test: the loop no longer deletes the message, so it
        // outlives the looper.
        if (m->what == 'keep')
            detached = self->Looper()->DetachCurrentMessage();
    };
    std::latch deleted(1);
    auto* looper = new HookLooper(record, B_LOOPER_PORT_DEFAULT_CAPACITY, &deleted);
    looper->SetName("looper");
    HookHandler a("a", record), b("b", record);
    // A new looper is locked by its creator until Run, so handlers can be added without calling
    // Lock.
    looper->AddHandler(&a);
    looper->AddHandler(&b);
    EXPECT_EQ(a.Looper(), looper);
    // The looper counts as one of its own handlers, which with a and b makes 3.
    EXPECT_EQ(looper->CountHandlers(), 3);
    BMessage m('toA_');
    EXPECT_EQ(looper->PostMessage(&m, &a), B_OK);
    EXPECT_EQ(looper->PostMessage('self'), B_OK);
    looper->Run();
    // The preferred handler is chosen when a message is handled: let the first two go through.
    BMessage reply;
    // The hook never replies, so this returns once 'sync' has been handled and deleted unanswered.
    // Being third in the queue, it shows that the first two are done.
    ASSERT_EQ(BMessenger(looper).SendMessage('sync', &reply), B_OK);
    looper->Lock();
    looper->SetPreferredHandler(&b);
    looper->Unlock();
    EXPECT_EQ(looper->PostMessage('pref'), B_OK);
    BMessage keep('keep');
    EXPECT_EQ(looper->PostMessage(&keep, &a), B_OK);

    HookHandler stranger("stranger", record);
    // The stranger was never added to this looper, so the post is refused and the log holds no
    // entry for it.
    EXPECT_EQ(looper->PostMessage(&m, &stranger), B_MISMATCHED_VALUES);

    looper->Lock();
    looper->Quit();
    deleted.wait();
    // The looper is gone; its handlers belong to nobody.
    EXPECT_EQ(a.Looper(), nullptr);

    using Entry = std::pair<std::string, uint32>;
    // 'sync' went to the looper because no preferred handler was set yet. 'keep' went to a
    // although b was preferred by then: a named target wins.
    EXPECT_EQ(log, (std::vector<Entry>{
                       {"a", 'toA_'}, {"looper", 'self'}, {"looper", 'sync'}, {"b", 'pref'}, {"a", 'keep'}}));
    EXPECT_TRUE(lockedWhileHandling);
    EXPECT_TRUE(currentIsMessage);
    ASSERT_NE(detached, nullptr);
    EXPECT_EQ(detached->what, uint32('keep'));
    EXPECT_TRUE(detached->WasDelivered());
    delete detached;
}

TEST(Looper, LockIsRecursiveAndOwnedByOneThread) {
    auto* looper = new BLooper("locks");
    looper->Run();
    ASSERT_TRUE(looper->Lock());
    // The owner may lock again, but each Lock needs its own Unlock.
    ASSERT_TRUE(looper->Lock());
    EXPECT_TRUE(looper->IsLocked());
    EXPECT_EQ(looper->CountLocks(), 2);
    EXPECT_EQ(looper->LockingThread(), find_thread(nullptr));
    std::thread other([looper] {
        EXPECT_FALSE(looper->IsLocked());
        // The timeout is in microseconds. This thread's creator keeps the lock until join returns,
        // so the wait can only time out.
        EXPECT_EQ(looper->LockWithTimeout(1000), B_TIMED_OUT);
        // Unlocking a lock one does not hold changes nothing.
        looper->Unlock();
    });
    other.join();
    EXPECT_EQ(looper->CountLocks(), 2);
    looper->Unlock();
    looper->Unlock();
    EXPECT_FALSE(looper->IsLocked());
    // With both levels given back another thread can take the lock. One level left over would make
    // this infinite wait hang.
    std::thread taker([looper] {
        EXPECT_EQ(looper->LockWithTimeout(B_INFINITE_TIMEOUT), B_OK);
        looper->Unlock();
    });
    taker.join();
    looper->Lock();
    looper->Quit();
}

// The loop takes a whole burst at once; messages it took but has not handled yet still count as
// waiting, and none is lost or reordered between the burst and what is posted while it is handled.
TEST(Looper, ABurstIsTakenAtOnceAndStillCountsAsWaiting) {
    constexpr int32 kBurst = 10000;
    // go holds the loop at the gate, firstHandled reports message 0, and allPosted stops the loop
    // at message 9998 until 9999 has been posted.
    std::binary_semaphore go(0);
    std::binary_semaphore firstHandled(0);
    std::binary_semaphore allPosted(0);
    std::vector<int32> handled;
    std::vector<bool> waitingSeen;
    std::latch deleted(1);
    BLooper* looperPtr = nullptr;
    auto* looper = new HookLooper(
        [&](BHandler*, BMessage* m) {
            // Returning early keeps the gate out of handled, so that index i lines up with
            // sequence i.
            if (m->what == 'gate') {
                go.acquire();
                return;
            }
            int32 seq = -1;
            m->FindInt32("seq", &seq);
            handled.push_back(seq);
            // Asked on the loop's thread, where the taken rest of the burst sits. The last message
            // must have been posted by then: on a busy machine the poster can lag behind the loop.
            if (seq == kBurst - 2)
                allPosted.acquire();
            if (seq == 0 || seq == kBurst - 2)
                waitingSeen.push_back(looperPtr->IsMessageWaiting());
            // Released after the sample above, so that the second half cannot be what made the
            // queue look occupied.
            if (seq == 0)
                firstHandled.release();
        },
        B_LOOPER_PORT_DEFAULT_CAPACITY, &deleted);
    looperPtr = looper;
    ASSERT_GE(looper->Run(), 0);
    looper->PostMessage('gate');
    auto post = [&](int32 from, int32 to) {
        for (int32 i = from; i < to; i++) {
            BMessage m('post');
            m.AddInt32("seq", i);
            ASSERT_EQ(B_OK, looper->PostMessage(&m));
        }
    };
    // Half of the burst waits behind the gate, so that the loop takes it at once; when its first
    // message is handled the queue is empty and the rest waits in the loop's hands. The other half
    // arrives while the first is handled.
    post(0, kBurst / 2);
    go.release();
    firstHandled.acquire();
    post(kBurst / 2, kBurst);
    // Has to come before Quit: the posted messages are still to be handled, and 9998 cannot finish
    // without it.
    allPosted.release();
    looper->Lock();
    looper->Quit();
    deleted.wait();

    ASSERT_EQ(size_t(kBurst), handled.size());
    for (int32 i = 0; i < kBurst; i++)
        ASSERT_EQ(i, handled[size_t(i)]);
    EXPECT_EQ((std::vector<bool>{true, true}), waitingSeen);
}

TEST(Looper, QuitFromInsideEndsAfterTheCurrentMessageAndDeletesTheLooper) {
    std::vector<uint32> handled;
    std::latch deleted(1);
    std::binary_semaphore go(0);
    auto* looper = new HookLooper(
        [&](BHandler* self, BMessage* m) {
            handled.push_back(m->what);
            // Holding the loop here gets all three messages queued before 'quit' is handled.
            // 'late' is then missing because it was dropped, not because it was posted afterwards.
            if (m->what == 'wait')
                go.acquire();
            // The loop already holds the lock while it handles a message, so Quit needs no Lock
            // here.
            if (m->what == 'quit')
                static_cast<BLooper*>(self)->Quit();
        },
        B_LOOPER_PORT_DEFAULT_CAPACITY, &deleted);
    looper->Run();
    looper->PostMessage('wait');
    looper->PostMessage('quit');
    looper->PostMessage('late');
    go.release();
    deleted.wait();
    EXPECT_EQ(handled, (std::vector<uint32>{'wait', 'quit'}));
}

TEST(Looper, QuitRequestedMessageAsksTheLooper) {
    std::latch deleted(1);
    auto* looper = new HookLooper(nullptr, B_LOOPER_PORT_DEFAULT_CAPACITY, &deleted);
    looper->Run();
    // BLooper answers this message by asking QuitRequested, which agrees by default. The latch is
    // the whole check: a looper that stayed alive would hang the test.
    looper->PostMessage(B_QUIT_REQUESTED);
    deleted.wait();
}

TEST(Messenger, SendsWithSynchronousReplies) {
    auto* looper = new HookLooper([](BHandler* self, BMessage* m) {
        switch (m->what) {
        case 'echo': {
            int32 value = 0;
            m->FindInt32("value", &value);
            BMessage reply(B_REPLY);
            reply.AddInt32("value", value * 2);
            // The first reply uses up the sender's wait, so the second one is refused as a
            // duplicate.
            EXPECT_TRUE(m->IsSourceWaiting());
            EXPECT_EQ(m->SendReply(&reply), B_OK);
            EXPECT_FALSE(m->IsSourceWaiting());
            EXPECT_EQ(m->SendReply(&reply), B_DUPLICATE_REPLY);
            break;
        }
        case 'drop':
            break; // deleted unanswered
        default:
            // The qualified call skips HookLooper::MessageReceived, which would enter this hook
            // again without end.
            static_cast<BLooper*>(self)->BLooper::MessageReceived(m);
        }
    });
    HookHandler plain("plain", [](BHandler* self, BMessage* m) { self->BHandler::MessageReceived(m); });
    looper->AddHandler(&plain);
    looper->Run();

    BMessenger messenger(looper);
    ASSERT_TRUE(messenger.IsValid());
    BMessage question('echo');
    question.AddInt32("value", 21);
    BMessage reply;
    ASSERT_EQ(messenger.SendMessage(&question, &reply), B_OK);
    EXPECT_EQ(reply.what, uint32(B_REPLY));
    EXPECT_TRUE(reply.IsReply());
    int32 value = 0;
    ASSERT_EQ(reply.FindInt32("value", &value), B_OK);
    EXPECT_EQ(value, 42);

    BMessage drop('drop');
    // A missing answer is not a failed send: the status is B_OK and reply.what, still B_REPLY from
    // before, becomes B_NO_REPLY.
    ASSERT_EQ(messenger.SendMessage(&drop, &reply), B_OK);
    EXPECT_EQ(reply.what, uint32(B_NO_REPLY));

    // A plain handler does not understand anything; its looper says so.
    BMessenger toPlain(&plain);
    ASSERT_EQ(toPlain.SendMessage('huh?', &reply), B_OK);
    EXPECT_EQ(reply.what, uint32(B_MESSAGE_NOT_UNDERSTOOD));

    looper->Lock();
    looper->Quit();
    // The messenger outlives its looper and reports that by status. The form with a reply must
    // return too instead of waiting for an answer.
    EXPECT_FALSE(messenger.IsValid());
    EXPECT_EQ(messenger.SendMessage('gone'), B_BAD_PORT_ID);
    EXPECT_EQ(messenger.SendMessage('gone', &reply), B_BAD_PORT_ID);
}

TEST(Messenger, ReplyTimeOutAndDeliveryTimeOut) {
    std::binary_semaphore started(0), go(0);
    status_t lateReply = B_OK;
    // Capacity 1: with the loop held on the first message, one queued message fills the queue.
    auto* looper = new HookLooper(
        [&](BHandler*, BMessage* m) {
            if (m->what == 'hold') {
                started.release();
                go.acquire();
                // go is released after the sender has given up, so nobody is left to take this
                // reply.
                lateReply = m->SendReply('late');
            }
        },
        1);
    looper->Run();
    BMessenger messenger(nullptr, looper);
    BMessage reply;
    BMessage hold('hold');
    // Delivery may wait forever, the reply 2000 microseconds. 'hold' is delivered, so it is the
    // reply that times out.
    ASSERT_EQ(messenger.SendMessage(&hold, &reply, B_INFINITE_TIMEOUT, 2000), B_TIMED_OUT);
    // Makes sure 'hold' has left the queue; otherwise it could still occupy the single place meant
    // for 'fill'.
    started.acquire();

    ASSERT_EQ(looper->PostMessage('fill'), B_OK);
    BMessage extra('xtra');
    // The cast picks the overload with a reply handler, since a bare nullptr would fit BMessage*
    // as well. Timeout 0 means one try, hence B_WOULD_BLOCK and not B_TIMED_OUT.
    EXPECT_EQ(messenger.SendMessage(&extra, static_cast<BHandler*>(nullptr), 0), B_WOULD_BLOCK);
    EXPECT_EQ(messenger.SendMessage(&extra, static_cast<BHandler*>(nullptr), 2000), B_TIMED_OUT);
    EXPECT_EQ(messenger.SendMessage(&extra, &reply, 2000, B_INFINITE_TIMEOUT), B_TIMED_OUT);
    // Posting never drops a message, full queue or not.
    EXPECT_EQ(looper->PostMessage('more'), B_OK);
    // Without a timeout argument a send does not wait for room either. Waiting would deadlock, as
    // go is released afterwards.
    EXPECT_EQ(messenger.SendMessage(&extra), B_OK);
    go.release();

    looper->Lock();
    looper->Quit();
    EXPECT_EQ(lateReply, B_BAD_REPLY);
}

TEST(Messenger, RepliesGoToTheReturnAddress) {
    std::latch answered(1);
    BMessage got;
    auto* client = new HookLooper([&](BHandler*, BMessage* m) {
        // The loop owns m, so the test keeps a copy. Counting down after the copy makes got
        // readable once answered.wait() returns.
        got = *m;
        EXPECT_TRUE(m->IsReply());
        answered.count_down();
    });
    auto* server = new HookLooper([](BHandler*, BMessage* m) {
        EXPECT_FALSE(m->IsSourceWaiting());
        EXPECT_TRUE(m->ReturnAddress().IsValid());
        BMessage reply('pong');
        reply.AddString("from", "server");
        EXPECT_EQ(m->SendReply(&reply), B_OK);
    });
    client->Run();
    server->Run();
    BMessage ping('ping');
    ASSERT_EQ(BMessenger(server).SendMessage(&ping, client), B_OK);
    answered.wait();
    EXPECT_EQ(got.what, uint32('pong'));
    EXPECT_TRUE(got.HasString("from"));

    // Without a return address a reply has nowhere to go.
    BMessage orphan('orph');
    EXPECT_EQ(orphan.SendReply('nope'), B_BAD_REPLY);
    for (BLooper* l : {client, server}) {
        l->Lock();
        l->Quit();
    }
}

TEST(Messenger, TargetsAndStaleTargets) {
    std::vector<uint32> log;
    std::latch done(1);
    auto* looper = new HookLooper([&](BHandler* self, BMessage* m) {
        status_t status = B_OK;
        if (m->what == 'self') {
            BMessage reply;
            // The loop is busy in this hook and could never answer itself, so the send is refused
            // and 'loop' never reaches the log.
            status = BMessenger(self).SendMessage('loop', &reply);
        }
        log.push_back(uint32(status == B_MESSAGE_TO_SELF ? 'SELF' : m->what));
        if (m->what == 'done')
            done.count_down();
    });
    // On the heap because the test deletes it while the looper still runs, which makes toHandler
    // stale.
    auto* handler = new HookHandler("h", [&](BHandler*, BMessage* m) { log.push_back(m->what); });
    looper->AddHandler(handler);

    status_t status;
    BMessenger toHandler(handler, looper, &status);
    EXPECT_EQ(status, B_OK);
    BLooper* targetLooper = nullptr;
    EXPECT_EQ(toHandler.Target(&targetLooper), handler);
    EXPECT_EQ(targetLooper, looper);
    HookHandler loose("loose", nullptr);
    // These temporaries exist for their status alone: a handler without a looper, no target at
    // all, and a handler that sits in another looper each get a different code.
    BMessenger(&loose, nullptr, &status);
    EXPECT_EQ(status, B_BAD_HANDLER);
    BMessenger(nullptr, nullptr, &status);
    EXPECT_EQ(status, B_BAD_VALUE);
    auto* other = new BLooper("other");
    BMessenger(handler, other, &status);
    EXPECT_EQ(status, B_MISMATCHED_VALUES);
    // This looper never ran and is still locked from its construction, so Quit can follow
    // directly.
    other->Quit();

    // Adds a level to the construction lock; the Unlock gives it back, so Run starts with one.
    ASSERT_TRUE(toHandler.LockTarget());
    looper->Unlock();
    looper->Run();
    EXPECT_EQ(toHandler.SendMessage('hndl'), B_OK);
    EXPECT_EQ(BMessenger(looper).SendMessage('self'), B_OK);
    BMessage reply;
    // Once 'sync' is answered, 'hndl' and 'self' have been handled, so the handler is idle when it
    // is removed.
    ASSERT_EQ(BMessenger(looper).SendMessage('sync', &reply), B_OK);
    // A handler that left its looper is no target any more.
    looper->RemoveHandler(handler);
    delete handler;
    EXPECT_FALSE(toHandler.IsValid());
    // The looper still runs, so the code differs from the B_BAD_PORT_ID that a vanished looper
    // gives.
    EXPECT_EQ(toHandler.SendMessage('lost'), B_BAD_HANDLER);
    EXPECT_EQ(BMessenger(looper).SendMessage('done'), B_OK);
    done.wait();
    looper->Lock();
    looper->Quit();
    EXPECT_EQ(log, (std::vector<uint32>{'hndl', 'SELF', 'sync', 'done'}));
}

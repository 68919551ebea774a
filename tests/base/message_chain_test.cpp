/*
 * Checks that a message can carry a follow-up message together with its handler, pass the pair on
 * to another message and post it later. A looper thread delivers to two recording handlers, which
 * share one log guarded by a mutex. The test thread makes its calls first and then asks
 * Delivered() for the log, which sends a marker through the same queue and waits for it. Reading
 * the log directly would race with the looper thread.
 */
#include <base/message_chain.h>

#include <app/Handler.h>
#include <app/Looper.h>
#include <support/Errors.h>
#include <support/TypeConstants.h>

#include <gtest/gtest.h>

#include <mutex>
#include <semaphore>
#include <string>
#include <utility>
#include <vector>

namespace {

using Delivery = std::pair<std::string, uint32>; // handler name, command code

// Borrows the mutex, the log and the semaphore from the fixture, so these must outlive it. Both
// recorders write to the same log, which keeps deliveries in one common order.
class Recorder : public BHandler {
public:
    Recorder(const char* name, std::mutex* mutex, std::vector<Delivery>* log, std::binary_semaphore* done)
        : BHandler(name), fMutex(mutex), fLog(log), fDone(done) {}
    void MessageReceived(BMessage* message) override {
        // The marker is answered before the log is touched, so it never shows up in the expected
        // deliveries.
        if (message->what == 'DONE') {
            fDone->release();
            return;
        }
        std::lock_guard<std::mutex> lock(*fMutex);
        fLog->emplace_back(Name(), message->what);
    }

private:
    std::mutex* fMutex;
    std::vector<Delivery>* fLog;
    std::binary_semaphore* fDone;
};

class MessageChainTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Allocated with new because Quit() deletes the looper. Both handlers are attached before
        // Run(), so neither can miss a message.
        looper = new BLooper("chain looper");
        looper->AddHandler(&first);
        looper->AddHandler(&second);
        ASSERT_GE(looper->Run(), 0);
    }
    void TearDown() override {
        // Removing handlers and quitting a running looper need its lock. The handlers are members
        // of the fixture, so they are detached before the looper goes away, and the pointer is
        // dead after Quit().
        ASSERT_TRUE(looper->Lock());
        looper->RemoveHandler(&first);
        looper->RemoveHandler(&second);
        looper->Quit();
    }
    // Waits until everything posted so far has been handled; messages arrive in order.
    std::vector<Delivery> Delivered() {
        BMessage done('DONE');
        // One queue serves both handlers, so a marker sent to the first also comes after
        // everything posted to the second.
        EXPECT_EQ(looper->PostMessage(&done, &first), B_OK);
        doneSignal.acquire();
        std::lock_guard<std::mutex> lock(mutex);
        return log;
    }

    // Declared ahead of the recorders that keep pointers to them, so they are built earlier and
    // destroyed later.
    std::mutex mutex;
    std::vector<Delivery> log;
    // Starts at zero, so acquire() blocks until a marker has been handled.
    std::binary_semaphore doneSignal{0};
    Recorder first{"first", &mutex, &log, &doneSignal};
    Recorder second{"second", &mutex, &log, &doneSignal};
    BLooper* looper = nullptr;
};

TEST_F(MessageChainTest, IncompleteFollowUpsPostNothingAndCopyNothing) {
    BMessage lost('LOST');
    BMessage onlyMessage;
    onlyMessage.AddMessage("NextMsg", &lost);
    BMessage onlyTarget;
    onlyTarget.AddPointer("NextMsgTgt", &first);
    BMessage nested;
    const struct {
        const char* what;
        const BMessage* carrier;
    } cases[] = {{"no fields", &nested}, {"no target", &onlyMessage}, {"no message", &onlyTarget}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(vornak::invoke_next_msg(c.carrier));
        BMessage dest('DEST');
        // One field of its own to begin with: a count of one afterwards shows that not even half
        // of an incomplete pair was copied.
        dest.AddInt32("keep", 1);
        EXPECT_FALSE(vornak::copy_next_msg(&dest, *c.carrier));
        EXPECT_EQ(dest.CountNames(B_ANY_TYPE), 1);
    }

    // A handler outside any looper gets nothing posted.
    BHandler loose("loose");
    BMessage carrier;
    // Both fields are present here, so the refusal comes from the handler having no looper.
    vornak::add_next_msg(&carrier, BMessage('LOST'), &loose);
    EXPECT_FALSE(vornak::invoke_next_msg(&carrier));
    EXPECT_TRUE(Delivered().empty());
}

TEST_F(MessageChainTest, FollowUpsReachTheirHandler) {
    BMessage carrier('CARR');
    EXPECT_TRUE(vornak::add_next_msg(&carrier, BMessage('ONE '), &second));
    // A second follow-up is stored but never read.
    EXPECT_TRUE(vornak::add_next_msg(&carrier, BMessage('TWO '), &first));

    // The follow-up sits in "NextMsg", then its handler in "NextMsgTgt", in that order.
    const struct {
        const char* name;
        type_code type;
    } fields[] = {{"NextMsg", B_MESSAGE_TYPE}, {"NextMsgTgt", B_POINTER_TYPE}};
    for (int32 i = 0; i < 2; i++) {
        SCOPED_TRACE(fields[i].name);
        const char* name = nullptr;
        type_code type = 0;
        int32 count = 0;
        ASSERT_EQ(carrier.GetInfo(B_ANY_TYPE, i, &name, &type, &count), B_OK);
        EXPECT_STREQ(name, fields[i].name);
        EXPECT_EQ(type, fields[i].type);
        // Both calls append to the same two names, so each field holds two values and the pair
        // added first stays at index 0.
        EXPECT_EQ(count, 2);
    }
    void* target = nullptr;
    ASSERT_EQ(carrier.FindPointer("NextMsgTgt", &target), B_OK);
    // The field stores a bare void pointer, so it has to be compared as the BHandler address that
    // was put in.
    EXPECT_EQ(target, static_cast<BHandler*>(&second));

    BMessage passedOn;
    ASSERT_TRUE(vornak::copy_next_msg(&passedOn, carrier));
    EXPECT_TRUE(vornak::invoke_next_msg(&carrier));
    EXPECT_TRUE(vornak::invoke_next_msg(&passedOn));
    // Invoking does not use the follow-up up.
    EXPECT_TRUE(vornak::invoke_next_msg(&carrier));

    // Two posts from the carrier and one from the copy make three, all for the first pair; 'TWO '
    // must not appear.
    const std::vector<Delivery> expected(3, Delivery("second", 'ONE '));
    EXPECT_EQ(Delivered(), expected);
}

} // namespace

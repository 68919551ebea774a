#pragma once
// Waiting for what started threads do, with a generous bound: threads are started, not timed.

#include <kernel/OS.h>

/// Polls condition for up to about five seconds; true as soon as it holds.
template <typename Condition> bool eventually(Condition condition) {
    for (int i = 0; i < 5000; i++) {
        if (condition())
            return true;
        snooze(1000);
    }
    return condition();
}

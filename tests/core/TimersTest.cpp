/*
 * Tests TTimers, a list of named one-shot timers whose callbacks are delivered through the Qt
 * event loop. WaitUntil and Settle run local event loops so that timers can fire inside a test.
 * TCounter counts callbacks and can run a hook from inside one. Most tests add timers, wait for
 * the expected calls, then let the loop run on to show that no extra call comes and that fired or
 * deleted timers leave Count() at zero.
 */
#include "core/Timers.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <functional>

namespace {

// Runs the event loop until Done() holds or TimeoutMs passes; returns Done().
bool WaitUntil(const std::function<bool()> &Done, int TimeoutMs = 5000)
{
    // The poll timer re-checks Done every 5 ms, and the single shot quits the loop after TimeoutMs
    // even if Done never holds, so a failing wait returns false instead of hanging.
    QEventLoop Loop;
    QTimer Poll;
    QObject::connect(&Poll, &QTimer::timeout, &Loop, [&] {
        if (Done())
            Loop.quit();
    });
    QTimer::singleShot(TimeoutMs, &Loop, &QEventLoop::quit);
    Poll.start(5);
    // Checking first returns at once when Done already holds; the final Done() decides the result,
    // so a condition that becomes true as the timeout fires still passes.
    if (!Done())
        Loop.exec();
    return Done();
}

// Lets the event loop run for a while (to see that nothing more happens).
void Settle(int Ms)
{
    QEventLoop Loop;
    // Nothing quits this loop early, so every timer due within Ms gets its chance to fire.
    QTimer::singleShot(Ms, &Loop, &QEventLoop::quit);
    Loop.exec();
}

struct TCounter
{
    int Calls = 0;
    std::function<void()> OnCall;
    // OnCall runs after the increment, so a hook sees Calls already counting the current call; on
    // the first firing it reads 1.
    void Tick(void *)
    {
        ++Calls;
        if (OnCall)
            OnCall();
    }
    TNotifyEvent Event() { return TNotifyEvent(this, &TCounter::Tick); }
};

TEST(Timers, FiresOnceAndIsFreed)
{
    TTimers List;
    TCounter C;
    const quint32 Handle = List.AddTimer(20, C.Event(), QStringLiteral("once"));
    EXPECT_NE(Handle, 0u);
    EXPECT_TRUE(List.HasTimer(Handle));
    ASSERT_TRUE(WaitUntil([&] { return C.Calls > 0; }));
    // 150 ms is several intervals of 20 ms, so a timer that was not freed would show up as a
    // second call.
    Settle(150);
    EXPECT_EQ(C.Calls, 1);
    EXPECT_FALSE(List.HasTimer(Handle));
    EXPECT_EQ(List.Count(), 0);
}

TEST(Timers, ResetDebouncesABurstIntoOneCallAfterTheLastCall)
{
    TTimers List;
    TCounter C;
    QElapsedTimer SinceLast;
    quint32 Handle = 0;
    for (int i = 0; i < 3; ++i) {
        // With toReset, the same name returns the same handle and restarts the 300 ms interval;
        // the three adds are about 40 ms apart.
        const quint32 H = List.AddTimer(300, C.Event(), QStringLiteral("files.update.timer"), toReset);
        SinceLast.start();
        if (i == 0)
            Handle = H;
        EXPECT_EQ(H, Handle); // the same timer is restarted
        Settle(40);
    }
    ASSERT_TRUE(WaitUntil([&] { return C.Calls > 0; }));
    // Counted from the first start, the timer would fire about 300 − 80 = 220 ms after the last
    // add; 280 leaves slack below 300 for timer jitter.
    EXPECT_GE(SinceLast.elapsed(), 280); // counted from the last restart, not the first start
    Settle(400);
    EXPECT_EQ(C.Calls, 1);
}

TEST(Timers, WithoutResetAnExistingTimerIsLeftAlone)
{
    TTimers List;
    TCounter First, Second;
    const quint32 Handle = List.AddTimer(100, First.Event(), QStringLiteral("ColorTimer"));
    // Same name in another letter case, longer interval, other callback: nothing changes.
    EXPECT_EQ(List.AddTimer(60000, Second.Event(), QStringLiteral("colortimer")), Handle);
    // Count() reaching 0 after the first fires shows the second AddTimer created no timer of its
    // own.
    ASSERT_TRUE(WaitUntil([&] { return First.Calls > 0; }));
    EXPECT_EQ(Second.Calls, 0);
    EXPECT_EQ(List.Count(), 0);
}

TEST(Timers, EmptyNameAlwaysCreatesANewTimer)
{
    TTimers List;
    TCounter C;
    const quint32 H1 = List.AddTimer(10, C.Event(), QString());
    const quint32 H2 = List.AddTimer(10, C.Event(), QString());
    EXPECT_NE(H1, H2);
    ASSERT_TRUE(WaitUntil([&] { return C.Calls == 2; }));
}

TEST(Timers, CallbackCanReArmItself)
{
    TTimers List;
    TCounter C;
    quint32 Handle = 0;
    C.OnCall = [&] {
        // Calls already includes this call, so calls 1 and 2 re-arm with toReset; call 3 adds
        // without it, gets the same handle, and the timer is still freed, giving exactly 3 calls.
        if (C.Calls < 3)
            EXPECT_EQ(List.AddTimer(20, C.Event(), QStringLiteral("convert.progress"), toReset), Handle);
        else // not re-armed with toReset: this call leaves the timer to be freed
            EXPECT_EQ(List.AddTimer(20, C.Event(), QStringLiteral("convert.progress")), Handle);
    };
    Handle = List.AddTimer(20, C.Event(), QStringLiteral("convert.progress"), toReset);
    ASSERT_TRUE(WaitUntil([&] { return C.Calls == 3; }));
    Settle(150);
    EXPECT_EQ(C.Calls, 3);
    EXPECT_EQ(List.Count(), 0);
}

// Deleting the timer whose callback is running, in every form, frees it exactly once; a
// timer created again under the same name in that callback survives and fires.
TEST(Timers, DeleteFromInsideItsOwnCallback)
{
    struct TCase
    {
        const char *Name;
        std::function<void(TTimers &, quint32 Handle, TCounter &)> Action;
        int ExpectedCalls;
    };
    const TCase Cases[] = {
        {"by handle", [](TTimers &L, quint32 H, TCounter &) { L.DelTimer(H); }, 1},
        {"by name", [](TTimers &L, quint32, TCounter &) { L.DelTimer(QStringLiteral("T")); }, 1},
        {"by bound object", [](TTimers &L, quint32, TCounter &C) { L.DelTimers(&C); }, 1},
        {"twice", [](TTimers &L, quint32 H, TCounter &) { L.DelTimer(H), L.DelTimer(H); }, 1},
        {"deleted then created again",
         [](TTimers &L, quint32 H, TCounter &C) {
             L.DelTimer(H);
             // Calls is 1 only in the first callback, so the timer is re-created once; its firing
             // deletes it without re-creating it, which gives 2 calls.
             if (C.Calls == 1)
                 L.AddTimer(20, C.Event(), QStringLiteral("T"), toReset);
         },
         2},
    };
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TTimers List;
        TCounter C;
        quint32 Handle = 0;
        // Handle is captured by reference and set on the next line; no callback can run before
        // then because firing needs the event loop.
        C.OnCall = [&] { Case.Action(List, Handle, C); };
        Handle = List.AddTimer(20, C.Event(), QStringLiteral("T"));
        ASSERT_TRUE(WaitUntil([&] { return C.Calls == Case.ExpectedCalls; }));
        Settle(100);
        EXPECT_EQ(C.Calls, Case.ExpectedCalls);
        EXPECT_EQ(List.Count(), 0);
    }
}

TEST(Timers, DeleteBeforeFiring)
{
    TTimers List;
    TCounter A, B;
    const quint32 A1 = List.AddTimer(30, A.Event(), QStringLiteral("a1"));
    List.AddTimer(30, A.Event(), QStringLiteral("a2"));
    List.AddTimer(30, B.Event(), QStringLiteral("b"));
    List.AddTimer(30, B.Event(), QStringLiteral("b2"));
    List.DelTimer(A1 + 1000);                 // unknown handle: nothing
    List.DelTimer(QStringLiteral("no-such")); // unknown name: nothing
    List.DelTimers(&A);                       // both of A's timers
    List.DelTimer(QStringLiteral("B2"));      // by name, letter case ignored
    // Four timers minus A's two and b2 leaves only b.
    EXPECT_EQ(List.Count(), 1);
    ASSERT_TRUE(WaitUntil([&] { return B.Calls == 1; }));
    Settle(100);
    EXPECT_EQ(A.Calls, 0);
    EXPECT_EQ(B.Calls, 1);
}

TEST(Timers, CallbackMayDeleteAnotherTimer)
{
    TTimers List;
    TCounter C, Other;
    const quint32 OtherHandle = List.AddTimer(20, Other.Event(), QStringLiteral("other"));
    // The 5 ms timer fires before the 20 ms one, so the other timer is deleted while still
    // pending.
    C.OnCall = [&] { List.DelTimer(OtherHandle); };
    List.AddTimer(5, C.Event(), QStringLiteral("first"));
    ASSERT_TRUE(WaitUntil([&] { return C.Calls == 1; }));
    Settle(100);
    EXPECT_EQ(Other.Calls, 0);
    EXPECT_EQ(List.Count(), 0);
}

TEST(Timers, HandlesAreUniqueAcrossLists)
{
    TTimers L1, L2;
    TCounter C;
    // Two separate lists given the same name must still hand out different handles.
    EXPECT_NE(L1.AddTimer(1000, C.Event(), QStringLiteral("x")), L2.AddTimer(1000, C.Event(), QStringLiteral("x")));
}

} // namespace

/*
 * Checks two ways of being told about events: an observable value that calls its subscribers on
 * each set, and a notification center that delivers posts by name and, if asked, by object. Both
 * hand out a subscription that bounds the delivery: calls stop once it is reset or destroyed, and
 * moving it carries the registration along. The callbacks append to local vectors, so the expected
 * values show which calls arrived and in what order.
 */
#include "base/NotificationCenter.h"
#include "base/Observable.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace pellix;

TEST(Observable, EverySetNotifiesUntilTheSubscriptionEnds)
{
    Observable<bool> silence(false);
    std::vector<bool> seen;
    {
        Subscription sub = silence.subscribe([&](const bool& v) { seen.push_back(v); });
        silence.set(true);
        silence.set(true); // unchanged value still notifies
        Subscription moved = std::move(sub);
        silence.set(false);
    }
    silence.set(true);
    EXPECT_EQ(seen, (std::vector<bool>{true, true, false}));
    EXPECT_TRUE(silence.get());
}

TEST(Observable, ObserverMayReadSetAndUnsubscribeFromItsCallback)
{
    Observable<int> value(0);
    std::vector<int> seen;
    Subscription self;
    self = value.subscribe([&](const int& v) {
        seen.push_back(value.get()); // no lock held while notifying
        if (v == 1)
            value.set(2);
        if (v == 2)
            self.reset();
    });
    // Setting 1 records 1 and sets 2 from inside the callback; the nested call records 2 and
    // unsubscribes, so the later 3 reaches nobody.
    value.set(1);
    value.set(3);
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
}

TEST(Observable, SubscriptionOutlivingTheObservableIsSafe)
{
    Subscription sub;
    {
        auto observable = std::make_unique<Observable<std::string>>("a");
        sub = observable->subscribe([](const std::string&) {});
    }
    sub.reset();
    EXPECT_FALSE(sub);
}

TEST(NotificationCenter, PostsToObserversOfTheNameAndObject)
{
    NotificationCenter center;
    int player = 0, other = 0;
    std::vector<std::string> anyLog, playerLog;
    Subscription any = center.addObserver("didEnd", nullptr, [&](const Notification& n) {
        anyLog.push_back(n.name + ":" + std::to_string(n.userInfo.integerValue("frame")));
    });
    Subscription only = center.addObserver("didEnd", &player, [&](const Notification& n) {
        EXPECT_EQ(n.object, &player);
        playerLog.push_back(n.name);
    });
    center.post("didEnd", &player, {{"frame", 12}});
    center.post("didEnd", &other, {{"frame", 13}});
    center.post("didStart", &player);
    only.reset();
    center.post("didEnd", &player);
    // The last post carries no user info, and a missing integer reads as 0, hence "didEnd:0".
    EXPECT_EQ(anyLog, (std::vector<std::string>{"didEnd:12", "didEnd:13", "didEnd:0"}));
    EXPECT_EQ(playerLog, (std::vector<std::string>{"didEnd"}));
}

TEST(NotificationCenter, DefaultCenterIsShared)
{
    int calls = 0;
    // The result must be kept in a variable: a discarded subscription would end before the post.
    auto sub = NotificationCenter::defaultCenter().addObserver("ping", nullptr,
                                                               [&](const Notification&) { ++calls; });
    NotificationCenter::defaultCenter().post("ping", nullptr);
    EXPECT_EQ(calls, 1);
}

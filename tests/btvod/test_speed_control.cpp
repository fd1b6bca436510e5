/*
 * Drives the speed controls through their public calls with hand-picked times and byte counts. It
 * covers the speed meter's per-period averaging, the deferred queues that hold requests while the
 * measured rate is above the limit, the upload budget that spreads each period's allowance, and
 * the traffic reporter that batches per-name totals into report requests. Each test builds its own
 * objects and captures sent requests or report URLs through callbacks into local containers, so no
 * state passes between tests.
 */
#include "CBTVODDeferredQueues.h"
#include "CBTVODSpeedMeter.h"
#include "CBTVODUploadBudget.h"
#include "CResourceTrafficReporter.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {
// Builds an 8192-byte request for a task; lan picks one of two addresses and sets bLan to match,
// which is what the queues sort on.
BTVODDeferredRequest request(int32_t task, bool lan, int64_t offset) {
    BTVODDeferredRequest r;
    r.nTaskKey = task;
    r.cPeer.sAddress = lan ? "192.168.1.2" : "8.8.8.8";
    r.cPeer.usPort = 6881;
    r.bLan = lan;
    r.nOffset = offset;
    r.nLength = 8192;
    return r;
}

// Records every request the queues hand to their send callback, in sending order; count adds each
// bool comparison as 0 or 1 to tally one kind.
struct Sent {
    std::vector<BTVODDeferredRequest> all;
    size_t count(bool lan) const {
        size_t n = 0;
        for (const auto& r : all)
            n += r.bLan == lan;
        return n;
    }
};
} // namespace

TEST(SpeedMeter, RatesAreTheMeanOfThePeriodAndThePreviousAverage) {
    CBTVODSpeedMeter meter;
    EXPECT_TRUE(meter.fn_bTick(6000, 5000, false)); // the first period ends at once
    meter.fn_vAddReceived(50000);
    meter.fn_vAddSent(10000);
    EXPECT_FALSE(meter.fn_bTick(11000, 5000, false)); // not more than a period yet
    // 11001 is 5001 ms after the tick at 6000, so the period ends: 10000 bytes sent over 5 s is
    // 2000 a second, averaged with the earlier 0 to 1000.
    EXPECT_TRUE(meter.fn_bTick(11001, 5000, false));
    EXPECT_FLOAT_EQ(meter.fn_fDownRate(), 5000.0f); // (50000 / 5 + 0) / 2
    EXPECT_FLOAT_EQ(meter.fn_fUpRate(), 1000.0f);
    meter.fn_vAddReceived(100000);
    // Nothing was sent this period, so the up rate halves again from 1000 to 500, while 100000
    // received over 5 s gives 20000.
    EXPECT_TRUE(meter.fn_bTick(16002, 5000, false));
    EXPECT_FLOAT_EQ(meter.fn_fDownRate(), 12500.0f); // (20000 + 5000) / 2
    EXPECT_FLOAT_EQ(meter.fn_fUpRate(), 500.0f);
    // Unlike the rates, the total keeps every received byte, 50000 plus 100000.
    EXPECT_DOUBLE_EQ(meter.fn_fTotalReceived(), 150000.0);
    // A peer that chokes us reports 0 for both rates for the whole period.
    meter.fn_vAddReceived(100000);
    EXPECT_TRUE(meter.fn_bTick(21003, 5000, true));
    EXPECT_FLOAT_EQ(meter.fn_fDownRate(), 0.0f);
    EXPECT_FLOAT_EQ(meter.fn_fUpRate(), 0.0f);
    // A period under a second divides by one second, not by zero.
    meter.fn_vAddReceived(300);
    // 300 bytes over a 500 ms period count as 300 a second, and averaging with the previous 0
    // gives 150.
    EXPECT_TRUE(meter.fn_bTick(21504, 500, false));
    EXPECT_FLOAT_EQ(meter.fn_fDownRate(), 150.0f);
}

TEST(DeferredQueues, AboveTheLimitNothingLeavesUntilALaterPeriodsRatesFall) {
    Sent sent;
    // The callback is the only way a request leaves the queues.
    CBTVODDeferredQueues queues([&](const BTVODDeferredRequest& r) { sent.all.push_back(r); });
    BTVODSpeedSettings settings;
    settings.nMaxDownload = 100000;
    queues.fn_vQueue(request(1, true, 0), settings); // under the limit: leaves at once
    EXPECT_EQ(sent.all.size(), 1u);
    queues.fn_vEndPeriod(settings, 80000, 30000); // 110000 measured
    for (int i = 1; i <= 3; ++i)
        queues.fn_vQueue(request(1, i % 2 == 0, 8192 * i), settings);
    // The last period measured 110000 against a limit of 100000, so none of the three is sent; i %
    // 2 splits them between the local and the wide-area queue.
    queues.fn_vRelease(settings);
    EXPECT_EQ(sent.all.size(), 1u);
    EXPECT_EQ(queues.fn_nQueued(true) + queues.fn_nQueued(false), 3u);
    // 80000 measured is under the limit, so the next release empties both queues.
    queues.fn_vEndPeriod(settings, 50000, 30000);
    queues.fn_vRelease(settings);
    // The one local request, at offset 16384, is sent first, ahead of the two wide-area ones.
    ASSERT_EQ(sent.all.size(), 4u);
    // In arrival order within each queue.
    EXPECT_EQ(sent.all[1].nOffset, 16384);
    // A limit of 0 means no limit.
    settings.nMaxDownload = 0;
    // Even with a huge measured rate, a zero limit lets the new request leave at once.
    queues.fn_vEndPeriod(settings, 1e9f, 1e9f);
    queues.fn_vQueue(request(1, false, 0), settings);
    EXPECT_EQ(sent.all.size(), 5u);
}

TEST(DeferredQueues, WithoutAutomaticOptimisationWideAreaRequestsFollowTheQuota) {
    struct Case {
        int32_t outDownRate;
        uint64_t lanReleased;
        uint64_t quota;
    };
    // The rows fit lanReleased * outDownRate / (10 - outDownRate): 40 at rate 2 gives 10, and 3 at
    // rate 9 gives 27. A period with no local release still allows 1, and rate 10 lifts the quota
    // altogether.
    const Case cases[] = {
        {5, 40, 40},
        {5, 0, 1},
        {2, 40, 10},
        {8, 10, 40},
        {0, 40, 0},
        {9, 3, 27},
        {10, 0, CBTVODDeferredQueues::NO_QUOTA},
        {10, 40, CBTVODDeferredQueues::NO_QUOTA},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CBTVODDeferredQueues::fn_nQuotaFor(c.outDownRate, c.lanReleased), c.quota)
            << c.outDownRate << "/" << c.lanReleased;

    Sent sent;
    CBTVODDeferredQueues queues([&](const BTVODDeferredRequest& r) { sent.all.push_back(r); });
    BTVODSpeedSettings settings;
    // With automatic optimisation off, local requests leave at once whatever the limit, as the 40
    // below show.
    settings.bAutoOptimise = false;
    settings.nMaxDownload = 1000;
    for (int i = 0; i < 40; ++i)
        queues.fn_vQueue(request(1, true, 8192 * i), settings);
    EXPECT_EQ(sent.count(true), 40u);
    for (int i = 0; i < 60; ++i)
        queues.fn_vQueue(request(1, false, 8192 * i), settings);
    EXPECT_EQ(sent.count(false), 1u);           // before any period: one
    queues.fn_vEndPeriod(settings, 5000, 5000); // over the limit: wide area goes anyway
    queues.fn_vRelease(settings);
    EXPECT_EQ(sent.count(false), 41u); // 40 more at OUT_DOWNRATE 5
    // The quota is spent per period: a second release in the same period sends no more.
    queues.fn_vRelease(settings);
    EXPECT_EQ(sent.count(false), 41u);
    queues.fn_vEndPeriod(settings, 0, 0); // no local request in that period: one
    queues.fn_vRelease(settings);
    EXPECT_EQ(sent.count(false), 42u);
}

TEST(DeferredQueues, DroppingATaskRemovesOnlyItsRequests) {
    Sent sent;
    CBTVODDeferredQueues queues([&](const BTVODDeferredRequest& r) { sent.all.push_back(r); });
    BTVODSpeedSettings settings;
    settings.nMaxDownload = 10;
    // A measured 200 against a limit of 10 keeps every new request queued.
    queues.fn_vEndPeriod(settings, 100, 100);
    for (int task : {1, 2, 1, 2})
        queues.fn_vQueue(request(task, task == 1, 0), settings);
    // Task 1's requests were all local, so only the local queue empties.
    queues.fn_vDropTask(1);
    EXPECT_EQ(queues.fn_nQueued(true), 0u);
    EXPECT_EQ(queues.fn_nQueued(false), 2u);
    // After a period under the limit, only the two task-2 requests are sent.
    queues.fn_vEndPeriod(settings, 0, 0);
    queues.fn_vRelease(settings);
    ASSERT_EQ(sent.all.size(), 2u);
    EXPECT_EQ(sent.all[0].nTaskKey, 2);
}

TEST(UploadBudget, BytesPerPeriodStayWithinTheBudgetOfTheirKind) {
    BTVODSpeedSettings settings;
    settings.nPeriodMs = 5000;
    settings.nMaxUpload = 100000; // 500000 bytes a period
    settings.nMaxLanUpload = 200000;
    CBTVODUploadBudget budget;
    // Serve 16 KiB requests every 10 ms for two periods; count what each period sent.
    for (bool lan : {false, true}) {
        std::map<int64_t, uint64_t> perPeriod;
        for (int64_t now = 0; now < 10000; now += 10) {
            // The loop sends as long as the budget allows at each 10 ms step, so a period can
            // overshoot by at most one request; the checks allow 16384 bytes either way.
            while (budget.fn_bMaySend(lan, now, settings)) {
                budget.fn_vSpent(lan, 16384);
                perPeriod[now / 5000] += 16384;
            }
        }
        // Per-second limits times the 5 s period: 200000 gives 1000000 for local traffic and
        // 100000 gives 500000 for wide-area traffic.
        const uint64_t limit = lan ? 1000000 : 500000;
        for (const auto& [period, bytes] : perPeriod) {
            EXPECT_LE(bytes, limit + 16384) << (lan ? "lan " : "wide ") << period;
            EXPECT_GE(bytes, limit - 16384) << (lan ? "lan " : "wide ") << period;
        }
    }
    // Spread over the period: the first second serves about a second and a quarter.
    CBTVODUploadBudget fresh;
    uint64_t firstSecond = 0;
    for (int64_t now = 0; now < 1000; now += 10)
        while (fresh.fn_bMaySend(false, now, settings)) {
            fresh.fn_vSpent(false, 16384);
            firstSecond += 16384;
        }
    // 100000 a second for a second and a quarter is 125000, plus at most one request of overshoot.
    EXPECT_LE(firstSecond, 125000u + 16384u);
    // No limit.
    settings.nMaxUpload = 0;
    // With nMaxUpload at 0, even 1000 MiB spent leaves sending allowed.
    for (int i = 0; i < 1000; ++i)
        fresh.fn_vSpent(false, 1 << 20);
    EXPECT_TRUE(fresh.fn_bMaySend(false, 1000, settings));
}

TEST(TrafficReporter, ReportsEveryNameOfTheKindOnceTheClockRunsOut) {
    std::vector<std::pair<std::string, std::string>> gets;
    std::map<int32_t, float> progress = {{1, 100.0f}, {2, 50.0f}};
    // Report requests go to gets as id and URL; the progress lookup reads the map, which puts task
    // 1 at 100 % and task 2 at 50 %.
    CResourceTrafficReporter reporter(
        "http://stats.example/",
        [&](const std::string& id, const std::string& url) { gets.emplace_back(id, url); },
        [&](int32_t key) { return progress[key]; }, 0);
    reporter.fn_vRecordDownload("a b", 8192, 20000); // a new name never reports by itself
    reporter.fn_vRecordDownload("电影", 8192, 20000);
    EXPECT_TRUE(gets.empty());
    reporter.fn_vRecordUpload(2, "half", 16384, 20000); // below 100 %: not counted
    reporter.fn_vRecordUpload(1, "a b", 16384, 20000);  // a known name: uploads reported
    ASSERT_EQ(gets.size(), 1u);
    // The speed is the 16384 bytes uploaded; the space in the name is sent percent-encoded as %20.
    EXPECT_EQ(gets[0].second, "http://stats.example/seeder_uploadspeed.php?key=a%20b&speed=16384");
    EXPECT_NE(gets[0].first.find("a b"), std::string::npos); // the id ends with the name
    gets.clear();
    reporter.fn_vRecordDownload("a b", 8192, 25000); // clock restarted at 20000
    EXPECT_TRUE(gets.empty());
    // 30001 is more than 10000 ms past 20000, so each name with new downloads reports. For a b
    // that is 8192 + 8192 + 8192 = 24576 since its last report; the other name reports 8192 as
    // percent-encoded UTF-8.
    reporter.fn_vRecordDownload("a b", 8192, 30001);
    ASSERT_EQ(gets.size(), 2u);
    EXPECT_EQ(gets[0].second, "http://stats.example/report_speed.php?key=a%20b&speed=24576");
    EXPECT_EQ(gets[1].second,
              "http://stats.example/report_speed.php?key=%E7%94%B5%E5%BD%B1&speed=8192");
    // Totals restart after a report; names with nothing new are left out.
    gets.clear();
    // 40002 is more than 10000 ms past 30001, so a b reports only the 100 bytes since then.
    reporter.fn_vRecordDownload("a b", 100, 40002);
    ASSERT_EQ(gets.size(), 1u);
    EXPECT_EQ(gets[0].second, "http://stats.example/report_speed.php?key=a%20b&speed=100");
}

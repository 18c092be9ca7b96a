// The hand-over of a reader's fixes and AIS messages to the GUI thread:
// offers from another thread while the receiving thread is busy (it runs no
// event loop until they are all made) come out as one delivery with the
// fixes in order, at most kMaxPendingFixes of them, and the newest message
// of each target and kind.

#include "app/nmea/reader_handover.hpp"

#include "tests/app/nmea/nmea_io_test_support.hpp"

#include <QObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

using namespace nmea;
using namespace nmeatest;

namespace {

struct Receiver : HandoverReceiver {
    std::vector<HandedFix> fixes;
    std::vector<AisMsgSharedPtr> messages;
    std::vector<InstrumentsDataSharedPtr> instruments;
    int deliveries = 0;
    void takeFix(const HandedFix& f) override {
        fixes.push_back(f);
        ++deliveries;
    }
    void takeAisMessages(const std::vector<AisMsgSharedPtr>& m) override {
        messages.insert(messages.end(), m.begin(), m.end());
        ++deliveries;
    }
    void takeInstruments(InstrumentsDataSharedPtr d) override { instruments.push_back(std::move(d)); }
};

AisMsgSharedPtr message(int type, int32_t mmsi, int round, int part = 0) {
    auto m = std::make_shared<ais::AisMsg>();
    m->messageType = type;
    m->mmsi = mmsi;
    if (type == 1) {
        ais::PositionReport p;
        p.position.longitude = round;
        m->body = p;
    } else if (type == 24) {
        ais::StaticDataReport d;
        d.partNumber = part;
        m->body = d;
    }
    m->repeatIndicator = round % 4;
    return m;
}

// Runs `offers` on a thread of its own and waits for it: the receiving
// thread handles no event meanwhile, as a GUI busy drawing would.
template <class F> void offerWhileBusy(F&& offers) {
    std::thread reader(std::forward<F>(offers));
    reader.join();
}

// The times of the fixes taken, for comparing with what was offered.
std::vector<qint64> timesOf(const std::vector<HandedFix>& fixes, std::size_t from = 0) {
    std::vector<qint64> t;
    for (std::size_t k = from; k < fixes.size(); ++k) t.push_back(fixes[k].fixTimeMs);
    return t;
}

std::vector<qint64> timesFromTo(qint64 first, qint64 last, qint64 step) {
    std::vector<qint64> t;
    for (qint64 v = first; v <= last; v += step) t.push_back(v);
    return t;
}

// A receiver of 20 fixes a second (an RMC and a GGA each) while the GUI is
// busy for two seconds: every fix comes, in order and once, with what the
// later sentence of it (same time, same place) brought.
TEST(ReaderHandover, FixesOfAFastReceiverWhileBusyAllArriveInOrder) {
    app();
    QObject context;
    Receiver receiver;
    ReaderHandover handover(&context, &receiver);
    constexpr int kFixes = 40;
    offerWhileBusy([&] {
        for (int k = 0; k < kFixes; ++k) {
            handover.offerFix(HandedFix{10.0 + k * 1e-4, 54.0, NAN, 3.0, 50LL * k});
            handover.offerFix(HandedFix{10.0 + k * 1e-4, 54.0, 12.5, 3.0, 50LL * k});
        }
    });
    ASSERT_TRUE(waitUntil([&] { return receiver.fixes.size() >= std::size_t(kFixes); }));
    EXPECT_EQ(timesOf(receiver.fixes), timesFromTo(0, 50LL * (kFixes - 1), 50));
    for (const HandedFix& f : receiver.fixes) EXPECT_EQ(f.altitude, 12.5) << f.fixTimeMs;
    EXPECT_DOUBLE_EQ(receiver.fixes.back().longitude, 10.0 + (kFixes - 1) * 1e-4);
    const ReaderHandover::Counts c = handover.counts();
    EXPECT_EQ(c.fixesOffered, uint64_t(2 * kFixes));
    EXPECT_EQ(c.fixesDelivered, uint64_t(kFixes));
    EXPECT_EQ(c.fixesReplaced, 0u);
    EXPECT_EQ(c.deliveries, 1u);

    // Then, keeping up, each next fix comes by itself.
    for (int k = 0; k < 5; ++k) {
        handover.offerFix(HandedFix{11.0, 54.0, 0, 0, 50LL * (kFixes + k)});
        ASSERT_TRUE(waitUntil([&] { return receiver.fixes.size() == std::size_t(kFixes + k + 1); }));
        EXPECT_EQ(receiver.fixes.back().fixTimeMs, 50LL * (kFixes + k));
    }

    // Fixes timed alike at other places (a receiver without dates, whose
    // fixes take the time they arrive, several in one chunk) are each a fix.
    const std::size_t before = receiver.fixes.size();
    offerWhileBusy([&] {
        for (int k = 0; k < 3; ++k) handover.offerFix(HandedFix{12.0 + k * 1e-4, 54.0, NAN, NAN, 90000});
    });
    ASSERT_TRUE(waitUntil([&] { return receiver.fixes.size() >= before + 3; }));
    ASSERT_EQ(receiver.fixes.size(), before + 3);
    for (int k = 0; k < 3; ++k) EXPECT_DOUBLE_EQ(receiver.fixes[before + std::size_t(k)].longitude, 12.0 + k * 1e-4);
    EXPECT_EQ(handover.counts().fixesReplaced, 0u);
}

// What waits is bounded: past kMaxPendingFixes the oldest go, counted, and
// the newest come in order. A repeat of the fix taken (its next sentence)
// dropped so loses nothing and is not counted.
TEST(ReaderHandover, PendingFixesAreBoundedAndTheOldestDropped) {
    app();
    const qint64 cap = qint64(ReaderHandover::kMaxPendingFixes);
    const struct {
        const char* what;
        bool repeatFirst; // a fix taken first, then its repeat waits before the others
        qint64 offered;   // fixes of new times while busy, 1000 ms apart from 1000
        uint64_t replaced;
    } cases[] = {
            {"a flood of fixes", false, 20000, uint64_t(20000 - cap)},
            {"just past the bound", false, cap + 7, 7},
            {"just within the bound", false, cap, 0},
            {"a repeat of the fix taken and the bound's worth", true, cap, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QObject context;
        Receiver receiver;
        ReaderHandover handover(&context, &receiver);
        std::size_t before = 0;
        if (c.repeatFirst) {
            handover.offerFix(HandedFix{10.0, 54.0, NAN, 5.0, 0});
            ASSERT_TRUE(waitUntil([&] { return receiver.fixes.size() == 1u; }));
            before = 1;
        }
        offerWhileBusy([&] {
            if (c.repeatFirst) handover.offerFix(HandedFix{10.0, 54.0, 3.0, 5.0, 0});
            for (qint64 k = 1; k <= c.offered; ++k) handover.offerFix(HandedFix{10.0 + k * 1e-6, 54.0, 0, 5.0, 1000 * k});
        });
        const std::size_t expected = std::size_t(std::min(c.offered, cap));
        ASSERT_TRUE(waitUntil([&] { return receiver.fixes.size() >= before + expected; }));
        EXPECT_EQ(timesOf(receiver.fixes, before), timesFromTo(1000 * (c.offered - qint64(expected) + 1), 1000 * c.offered, 1000));
        const ReaderHandover::Counts counts = handover.counts();
        EXPECT_EQ(counts.fixesReplaced, c.replaced);
        EXPECT_EQ(counts.fixesDelivered, uint64_t(before + expected));
        EXPECT_EQ(counts.deliveries, uint64_t(before + 1));
    }
}

// A fix sent again (a talker repeating itself, the next sentence of a fix
// already taken) waits with the next fix and comes before it, and neither
// is lost.
TEST(ReaderHandover, ARepeatOfTheFixTakenWaitsWithTheNextAndNothingIsLost) {
    app();
    QObject context;
    Receiver receiver;
    ReaderHandover handover(&context, &receiver);
    handover.offerFix(HandedFix{10.0, 54.0, 0, 5.0, 1000});
    ASSERT_TRUE(waitUntil([&] { return receiver.fixes.size() == 1u; }));
    // Two fixes offered while the receiver is busy, after the one taken.
    const struct {
        const char* what;
        qint64 waiting, next;
    } cases[] = {
        {"a repeat of the fix taken", 1000, 2000},
        {"a fix of a time never taken", 3000, 4000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t before = receiver.fixes.size();
        offerWhileBusy([&] {
            handover.offerFix(HandedFix{10.1, 54.0, 0, 6.0, c.waiting});
            handover.offerFix(HandedFix{10.2, 54.0, 0, 7.0, c.next});
        });
        ASSERT_TRUE(waitUntil([&] { return receiver.fixes.size() == before + 2; }));
        EXPECT_EQ(timesOf(receiver.fixes, before), (std::vector<qint64>{c.waiting, c.next}));
        EXPECT_EQ(handover.counts().fixesReplaced, 0u);
    }
}

// A receiver that detaches while it takes a fix (a one-shot fix answered,
// the last live mode switched off) gets none of the fixes after it.
TEST(ReaderHandover, AReceiverThatDetachesWhileTakingAFixGetsNoneOfTheRest) {
    app();
    QObject context;
    struct Detaching : Receiver {
        ReaderHandover* handover = nullptr;
        void takeFix(const HandedFix& f) override {
            Receiver::takeFix(f);
            if (fixes.size() == 3) handover->detach();
        }
    } receiver;
    ReaderHandover handover(&context, &receiver);
    receiver.handover = &handover;
    offerWhileBusy([&] {
        for (int k = 1; k <= 10; ++k) handover.offerFix(HandedFix{10.0, 54.0, 0, 0, 1000LL * k});
    });
    ASSERT_TRUE(waitUntil([&] { return receiver.fixes.size() >= 3u; }));
    // A marker through a second hand-over on the same context tells that
    // the first one's turn is over.
    Receiver marker;
    ReaderHandover second(&context, &marker);
    second.offerFix(HandedFix{10, 54, 0, 0, 1});
    ASSERT_TRUE(waitUntil([&] { return !marker.fixes.empty(); }));
    EXPECT_EQ(timesOf(receiver.fixes), (std::vector<qint64>{1000, 2000, 3000}));
}

TEST(ReaderHandover, AisKeepsTheNewestStateOfEveryTargetAndKind) {
    app();
    QObject context;
    Receiver receiver;
    ReaderHandover handover(&context, &receiver);
    constexpr int kRounds = 500;
    const int32_t ships[] = {211000001, 211000002, 244000003};
    offerWhileBusy([&] {
        for (int round = 0; round < kRounds; ++round)
            for (int32_t mmsi : ships) {
                handover.offerAisMessage(message(1, mmsi, round));
                if (round % 50 == 0) handover.offerAisMessage(message(5, mmsi, round));
                handover.offerAisMessage(message(24, mmsi, round, round % 2));
            }
        // Messages that are not a target's state are each kept.
        handover.offerAisMessage(message(14, ships[0], 1));
        handover.offerAisMessage(message(14, ships[0], 2));
    });
    ASSERT_TRUE(waitUntil([&] { return !receiver.messages.empty(); }));
    EXPECT_EQ(receiver.deliveries, 1);
    // Per ship: position, static and voyage data, both parts of type 24.
    ASSERT_EQ(receiver.messages.size(), 3u * 4 + 2);
    struct Expected {
        int type, part, round;
    };
    for (int32_t mmsi : ships) {
        for (const Expected& e : {Expected{1, 0, kRounds - 1}, Expected{5, 0, 450}, Expected{24, 1, kRounds - 1},
                                  Expected{24, 0, kRounds - 2}}) {
            int found = 0;
            for (const AisMsgSharedPtr& m : receiver.messages) {
                if (m->mmsi != mmsi || m->messageType != e.type) continue;
                if (const auto* d = m->as<ais::StaticDataReport>(); d && d->partNumber != e.part) continue;
                ++found;
                EXPECT_EQ(m->repeatIndicator, e.round % 4) << mmsi << " type " << e.type;
                if (const auto* p = m->as<ais::PositionReport>()) { EXPECT_EQ(p->position.longitude, e.round); }
            }
            EXPECT_EQ(found, 1) << mmsi << " type " << e.type << " part " << e.part;
        }
    }
    // Oldest first by their newest arrival: the two safety messages came last.
    EXPECT_EQ(receiver.messages[receiver.messages.size() - 2]->messageType, 14);
    EXPECT_EQ(receiver.messages.back()->messageType, 14);
    EXPECT_EQ(handover.counts().aisDropped, 0u);
}

// A reading holds what one sentence told: the newest of each kind (and
// wind reference) is kept, so a depth is not lost to the wind after it.
TEST(ReaderHandover, InstrumentsKeepTheNewestReadingOfEachKind) {
    app();
    QObject context;
    Receiver receiver;
    ReaderHandover handover(&context, &receiver);
    auto reading = [](int kinds, double value, int reference = WindNone) {
        auto d = std::make_shared<InstrumentsData>();
        d->sentenceKinds = kinds;
        d->windReference = reference;
        if (kinds == KindDepth) d->depth = value;
        if (kinds == KindWind) d->windSpeed = value;
        if (kinds == KindWaterTemperature) d->waterTemperature = value;
        return InstrumentsDataSharedPtr(d);
    };
    offerWhileBusy([&] {
        for (int k = 0; k < 100; ++k) {
            handover.offerInstruments(reading(KindDepth, 10.0 + k));
            handover.offerInstruments(reading(KindWind, 5.0 + k, WindRelative));
            handover.offerInstruments(reading(KindWind, 7.0 + k, WindTrueFromBow));
        }
        handover.offerInstruments(reading(KindWaterTemperature, 18.25));
        handover.offerInstruments(reading(KindDepth, 3.5));
    });
    ASSERT_TRUE(waitUntil([&] { return !receiver.instruments.empty(); }));
    ASSERT_EQ(receiver.instruments.size(), 4u);
    EXPECT_EQ(receiver.instruments[0]->windReference, int(WindRelative));
    EXPECT_EQ(receiver.instruments[0]->windSpeed, 104.0);
    EXPECT_EQ(receiver.instruments[1]->windReference, int(WindTrueFromBow));
    EXPECT_EQ(receiver.instruments[1]->windSpeed, 106.0);
    EXPECT_EQ(receiver.instruments[2]->waterTemperature, 18.25);
    EXPECT_EQ(receiver.instruments[3]->depth, 3.5);
}

TEST(ReaderHandover, PendingAisMessagesAreBoundedAndTheOldestDropped) {
    app();
    QObject context;
    Receiver receiver;
    ReaderHandover handover(&context, &receiver);
    const size_t cap = ReaderHandover::kMaxPendingAisMessages;
    offerWhileBusy([&] {
        for (size_t k = 0; k < cap + 7; ++k) handover.offerAisMessage(message(1, int32_t(100000000 + k), 0));
    });
    ASSERT_TRUE(waitUntil([&] { return !receiver.messages.empty(); }));
    ASSERT_EQ(receiver.messages.size(), cap);
    EXPECT_EQ(receiver.messages.front()->mmsi, 100000007);
    EXPECT_EQ(receiver.messages.back()->mmsi, int32_t(100000000 + cap + 6));
    EXPECT_EQ(handover.counts().aisDropped, 7u);
}

TEST(ReaderHandover, NothingIsDeliveredAfterDetach) {
    app();
    QObject context;
    Receiver receiver;
    ReaderHandover handover(&context, &receiver);
    handover.offerFix(HandedFix{10, 54, 0, 0, 1});
    handover.offerAisMessage(message(1, 211000001, 0));
    handover.detach();
    // A marker delivered after them through a second hand-over on the same
    // context tells that the first one's delivery has had its turn.
    Receiver marker;
    ReaderHandover second(&context, &marker);
    second.offerFix(HandedFix{10, 54, 0, 0, 2});
    ASSERT_TRUE(waitUntil([&] { return !marker.fixes.empty(); }));
    EXPECT_TRUE(receiver.fixes.empty());
    EXPECT_TRUE(receiver.messages.empty());
}

} // namespace

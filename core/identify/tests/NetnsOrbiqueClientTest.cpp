// The identification client with the service: a stand-in HTTPS service in a lab host, the
// client and its batch thread in the other. What reaches the service is read from the
// server's log, what the cache file holds through the sqlite3 command-line program.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <latch>
#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/identify/Orbique.Core.h"
#include "core/identify/tests/OrbiqueCacheSupport.h"
#include "core/identify/tests/OrbiqueLab.h"
#include "core/probe/Core.ThreadPool.h"
#include "tests/netns/Process.h"

using namespace quenvail::core;
using namespace quenvail::core::testing;
using quenvail::net::THWAddr;
using quenvail::net::TIPAddr;
using quenvail::net::ZeroHWAddr;
using quenvail::testsupport::NetnsLab;
using quenvail::testsupport::RunProcess;
using std::chrono::milliseconds;

namespace {

// Answers for Mac(1), Mac(2) and, without details, Mac(3).
constexpr const char* kAnswers = R"({"answers": {
    "02:77:10:20:30:01": {"type": "ROUTER", "brand": "Acme"},
    "02:77:10:20:30:02": {"type": "NAS", "brand": "Acme", "model": "DS2", "os": "Linux", "typename": "Storage"},
    "02:77:10:20:30:03": null}})";

// Lower case with colons, as the server logs it.
std::string MacText(const THWAddr& mac) {
    std::string text = quenvail::net::HWAddrToStr(mac, ':');
    // The lambda takes an unsigned char because std::tolower is undefined for negative values
    // other than EOF, which a plain char could hold.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Owns the lab and the client under test. The server belongs to the lab and server_ only points at
// it, so it must not be used once lab_ is gone. A test may move client_ into OrbiqueInstance, as
// the probe worker test does.
class NetnsOrbiqueClient : public ::testing::Test {
protected:
    void SetUp() override {
        QV_REQUIRE_NETNS();
        lab_ = std::make_unique<OrbiqueLab>();
        server_ = &lab_->StartServer("server", kAnswers);
    }
    void TearDown() override {
        // When SetUp ends before the lab is made, lab_ is null and there is nothing to take down.
        // Otherwise the client goes while the lab still stands, whether it is held by client_ or
        // was moved to OrbiqueInstance; resetting the empty one does nothing.
        if (lab_) lab_->InClient([&] {
            client_.reset();
            OrbiqueInstance.reset();
        });
    }

    std::string CacheName() const { return lab_->Lab().TempDir() + "/Quenvail.DBM"; }
    // The client, its batch thread made in the client host.
    TOrbique& MakeClient(TBatcherSettings settings) {
        // The batch thread is created inside InClient because a new Linux thread inherits the
        // network namespace of the thread that creates it.
        lab_->InClient([&] { client_ = std::make_unique<TOrbique>(CacheName(), std::move(settings)); });
        return *client_;
    }

    // The rows as the command-line program prints them ("MAC|RESULT" lines).
    std::string CliRows() const {
        // The sort by MAC fixes the row order, so a test can compare the whole output with one
        // string.
        const auto result = RunProcess({"sqlite3", CacheName(), "SELECT MAC, RESULT FROM MAPPING ORDER BY MAC"});
        EXPECT_TRUE(result.Ok()) << result.Describe();
        return result.out;
    }

    // Identify for each MAC at once, one thread each, released together so that their
    // requests meet in one batch interval.
    std::vector<std::pair<bool, TDeviceId>> IdentifyAtOnce(const std::vector<THWAddr>& macs) {
        // Sized before the threads start: each thread writes only its own element and the vector
        // never reallocates, so no lock is needed.
        std::vector<std::pair<bool, TDeviceId>> results(macs.size());
        std::vector<std::thread> threads;
        // With three MACs, no thread gets past the latch until the third has arrived.
        std::latch start(static_cast<std::ptrdiff_t>(macs.size()));
        for (size_t i = 0; i < macs.size(); ++i) {
            // The index is captured by value since the loop goes on changing it; the rest may be
            // captured by reference because the threads are joined before this function returns.
            threads.emplace_back([&, i] {
                start.arrive_and_wait();
                const TIPAddr addr = Ip(("10.77.131." + std::to_string(10 + i)).c_str());
                results[i].first = client_->Identify(macs[i], addr, "host-" + std::to_string(i), results[i].second);
            });
        }
        for (std::thread& thread : threads) thread.join();
        return results;
    }

    std::unique_ptr<OrbiqueLab> lab_;
    OrbiqueServer* server_ = nullptr;
    std::unique_ptr<TOrbique> client_;
};

TEST_F(NetnsOrbiqueClient, WorkersAskingWithinASecondShareOneRequestAndTheAnswersAreCached) {
    TOrbique& client = MakeClient(lab_->Settings(*server_));
    ASSERT_TRUE(client.Configured());

    // Never sent: the zero MAC, and a device without an address. Had they been queued, they
    // would have gone in a request of their own before the callers below started.
    TDeviceId id;
    EXPECT_FALSE(client.Identify(ZeroHWAddr, Ip("10.77.131.9"), "zero", id));
    EXPECT_FALSE(client.Identify(Mac(1), Ip("0.0.0.0"), "noaddr", id));
    EXPECT_TRUE(id.IsEmpty());

    // The null answer for Mac(3) still counts as an answer: Identify returns true with empty
    // fields and the source idsOnline.
    const auto results = IdentifyAtOnce({Mac(1), Mac(2), Mac(3)});
    const TDeviceId expected[] = {
        {"ROUTER", "Acme", "", "", "", TDeviceIdSource::idsOnline},
        {"NAS", "Acme", "DS2", "Linux", "Storage", TDeviceIdSource::idsOnline},
        {"", "", "", "", "", TDeviceIdSource::idsOnline},
    };
    for (size_t i = 0; i < results.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(results[i].first);
        EXPECT_EQ(results[i].second, expected[i]);
    }

    const auto posts = server_->Posts();
    ASSERT_EQ(posts.size(), 1u) << server_->Output();
    std::vector<std::string> sent;
    for (const OrbiqueLoggedItem& item : posts[0].Items) sent.push_back(item.Mac);
    // The order of items in the request depends on which thread queued first, so it is sorted
    // before the comparison.
    std::sort(sent.begin(), sent.end());
    EXPECT_EQ(sent, (std::vector<std::string>{MacText(Mac(1)), MacText(Mac(2)), MacText(Mac(3))}));

    // Empty fields are left out of the stored JSON and the source is not stored either; the answer
    // without details becomes {}, which is still a row.
    EXPECT_EQ(CliRows(),
              "027710203001|{\"type\":\"ROUTER\",\"brand\":\"Acme\"}\n"
              "027710203002|{\"type\":\"NAS\",\"brand\":\"Acme\",\"model\":\"DS2\",\"os-name\":\"Linux\","
              "\"type-name\":\"Storage\"}\n"
              "027710203003|{}\n");

    // The online answers went to the file, so the first pass reads them from there and the second
    // finds them in memory. The order of the two sources therefore matters.
    for (const TDeviceIdSource source : {TDeviceIdSource::idsDatabase, TDeviceIdSource::idsMemory}) {
        for (size_t i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            TDeviceId again;
            // The address is the same for all three devices and the host name is empty, so the
            // cache has to find them by MAC alone.
            ASSERT_TRUE(client.Identify(Mac(static_cast<uint8_t>(i + 1)), Ip("10.77.131.10"), "", again));
            TDeviceId cached = expected[i];
            cached.Source = source;
            EXPECT_EQ(again, cached);
        }
    }
    // The six lookups above added no request to the first one.
    EXPECT_EQ(server_->Posts().size(), 1u);
}

TEST_F(NetnsOrbiqueClient, ExpiredAndUnreadableRowsAreAskedForAgainAndReplaced) {
    MakeClient(lab_->Settings(*server_));  // IdentifyAtOnce calls it
    {
        CacheFile file(CacheName());
        // Readable, but one minute past a month old, so only its age can cause the new request.
        file.PutRow(Mac(1), R"({"brand":"Old"})", "datetime('now', '-1 month', '-1 minute')");
        // Valid JSON whose type is a number instead of text, so the row cannot be used as an
        // answer.
        file.PutRow(Mac(2), R"({"type":5})");
    }
    const auto results = IdentifyAtOnce({Mac(1), Mac(2)});
    EXPECT_TRUE(results[0].first);
    EXPECT_EQ(results[0].second.Brand, "Acme");
    EXPECT_EQ(results[0].second.Source, TDeviceIdSource::idsOnline);
    EXPECT_TRUE(results[1].first);
    EXPECT_EQ(results[1].second.DeviceType, "NAS");
    // Fatal on failure, since the next line indexes the first post.
    ASSERT_EQ(server_->Posts().size(), 1u);
    EXPECT_EQ(server_->Posts()[0].Items.size(), 2u);

    CacheFile file(CacheName());
    EXPECT_EQ(file.Result(Mac(1)), R"({"type":"ROUTER","brand":"Acme"})");
    // Both rows must carry a fresh creation time; the old time of Mac(1) would leave the count at
    // 1.
    EXPECT_EQ(file.Text("SELECT COUNT(*) FROM MAPPING WHERE CREATED >= datetime('now', '-1 minute')"), "2");
}

TEST_F(NetnsOrbiqueClient, UnconfiguredTheClientAnswersFromItsCacheAndNeverConnects) {
    // Each round removes one of the two settings, the phrase first and then the endpoint; lacking
    // either is enough to make the client unconfigured.
    for (const bool withEndpoint : {true, false}) {
        SCOPED_TRACE(withEndpoint);
        TBatcherSettings settings = lab_->Settings(*server_);
        if (withEndpoint) {
            settings.ClientPhrase.clear();
        } else {
            settings.Endpoint.clear();
        }
        TOrbique& client = MakeClient(settings);
        EXPECT_FALSE(client.Configured());
        // Puts a row for Mac(2) in the cache without any request, while Mac(1) stays unknown. The
        // first lookup then reports idsDatabase, not the idsOnline given here.
        client.StoreResult(Mac(2), TDeviceId{"NAS", "", "", "", "", TDeviceIdSource::idsOnline});

        TDeviceId id;
        EXPECT_FALSE(client.Identify(Mac(1), Ip("10.77.131.10"), "host", id));
        EXPECT_TRUE(id.IsEmpty());
        ASSERT_TRUE(client.Identify(Mac(2), Ip("10.77.131.11"), "host", id));
        EXPECT_EQ(id.Source, TDeviceIdSource::idsDatabase);
        // One batch interval and a little more: a thread that meant to connect would have.
        EXPECT_FALSE(NetnsLab::WaitUntil([&] { return server_->Connections() > 0; }, milliseconds(1300)));
        // The client is destroyed before its file is removed. Without this reset, MakeClient would
        // build the next client while the old one still existed, and a file left behind would
        // carry its row into the next round.
        lab_->InClient([&] { client_.reset(); });
        std::remove(CacheName().c_str());
    }
    EXPECT_EQ(server_->Connections(), 0u);
}

TEST_F(NetnsOrbiqueClient, TheProbeWorkerIdentifiesItsHostThroughTheProgramsClient) {
    // The interface's MAC is known only at run time, so the answer is built from it, in lower case
    // like the keys in kAnswers.
    std::string serverMac = lab_->Lab().MacOf("server", "eth0");
    std::transform(serverMac.begin(), serverMac.end(), serverMac.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    server_->SetControl(R"({"answers": {")" + serverMac + R"(": {"type": "NAS", "brand": "Lab NAS"}}})");
    MakeClient(lab_->Settings(*server_));
    // The move leaves client_ empty. It comes before OrbiqueIdentifier is called below, so that
    // the program's client is already in place.
    OrbiqueInstance = std::move(client_);

    auto worker = lab_->InClient([&] {
        auto made = std::make_unique<TWorkerThread>(Ip(kOrbiqueServerAddress), true, 1,
                                                    std::make_shared<const TDnsTable>());
        // Set before Start, so the running thread never sees the worker without its identifier.
        made->Identifier = OrbiqueIdentifier();
        made->Start();
        return made;
    });
    // The fields read below are filled in by the worker's thread, so they are checked only after
    // it has finished.
    worker->WaitFor();
    // The worker was given only an IP address, so it had to find this MAC itself; the server's
    // answer is keyed by it.
    EXPECT_EQ(MacText(worker->HWAddr), serverMac);
    EXPECT_TRUE(worker->Identified);
    EXPECT_EQ(worker->DeviceId, (TDeviceId{"NAS", "Lab NAS", "", "", "", TDeviceIdSource::idsOnline}));
    // The worker goes first, as it holds the identifier that leads to the client destroyed next.
    worker.reset();
    lab_->InClient([&] { OrbiqueInstance.reset(); });
}

}  // namespace

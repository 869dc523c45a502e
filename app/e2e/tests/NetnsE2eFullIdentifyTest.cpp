// The full tier: online identification as the user turns it on. With the setting on and the
// lab's service as the endpoint, a scan asks the service once for every device, in batches
// of at most one request a second; the list's comment shows the answered type, brand and
// model, the catalog keeps the type's picture, and the answers fill the cache file beside
// the database. The next start's scan is answered from that file without a request, and with
// the setting off (and the cache file gone) the service sees nothing at all.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/e2e/tests/E2eLan.h"
#include "app/e2e/tests/E2eSession.h"
#include "app/e2e/tests/E2eSteps.h"
#include "core/catalog/tests/CatalogTestSupport.h"

namespace quenvail::app::e2e {
namespace {

using testsupport::ProbeLab;

// The category picture of the camera's type (security and monitoring) and of a type code the
// program does not know.
constexpr int kSecurityPicture = 6;
constexpr int kUnknownPicture = 8;

std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The cache's key of a MAC: twelve upper-case digits.
std::string CacheKey(std::string mac) {
    std::erase(mac, ':');
    return Upper(mac);
}

class NetnsE2eFullIdentify : public E2eTest {
protected:
    void Configure(bool on) {
        Session().Sql("INSERT OR REPLACE INTO CONFIG (NAME, VALUE) VALUES ('AdvOnlineRecog', " +
                      std::string(on ? "-1" : "0") + "), ('IdentifyEndpoint', '" +
                      Lan().Identification().Endpoint() + "'), ('IdentifyPhrase', '" + E2eLan::kIdentifyPhrase +
                      "')");
    }
    // The identification cache: the database's name with ".DBM".
    std::string CacheFile() {
        const std::string db = Session().DatabaseFile();
        return db.substr(0, db.rfind('.')) + ".DBM";
    }
    std::string CacheSql(const std::string& sql) { return core::testing::Cli(CacheFile(), sql); }
};

TEST_F(NetnsE2eFullIdentify, AScanAsksInBatchesTheNextIsAnsweredFromTheCacheAndOffSendsNothing) {
    E2eSession& session = Session();
    E2eLan* const lan = &Lan();
    const core::testing::OrbiqueServer& service = lan->Identification();
    const NmapHosts nmap = Nmap(*lan);
    ASSERT_GT(nmap.size(), 10u);
    // Every device but this computer, whose own address has no neighbour entry and so no MAC.
    std::map<std::string, std::string> devices;  // MAC -> address
    for (const auto& [address, host] : nmap)
        if (!host.mac.empty()) devices[host.mac] = address;
    const std::string camera = lan->Probe().Host("camera").Address;
    const std::string plain = lan->Probe().Host("plain").Address;
    const std::string cameraText = std::string("IP Camera \u2192 ") + E2eLan::kCameraBrand + " \u2192 " +
                                   E2eLan::kCameraModel;
    const std::string plainMac = lan->Probe().Host("plain").Mac;
    const std::string plainText = "Lab \u2192 " + plainMac;
    const auto picture = [&](const std::string& mac) {
        return session.Sql("SELECT IMAGE_INDEX FROM DEVICE WHERE lower(HWADDR) = '" + mac + "'");
    };

    Configure(true);
    {
        SCOPED_TRACE("first start: the service asked");
        testsupport::Peer& program = StartProgram();
        ChooseAdapter(session);
        const auto started = std::chrono::steady_clock::now();
        ScanNow(session);
        // A row is listed only once its worker has its answer: every request is in the log.
        const E2eTable list = session.List(nmap.size());
        const auto took = std::chrono::steady_clock::now() - started;
        const std::vector<core::testing::OrbiqueLoggedPost> posts = service.Posts();
        std::map<std::string, int> asked;
        size_t largest = 0;
        for (const auto& post : posts) {
            EXPECT_EQ(post.Path, core::kOrbiquePath);
            EXPECT_EQ(post.Phrase, E2eLan::kIdentifyPhrase);
            EXPECT_EQ(post.Count, static_cast<int>(post.Items.size()));
            largest = std::max(largest, post.Items.size());
            for (const auto& item : post.Items) {
                ++asked[item.Mac];
                EXPECT_EQ(item.Addr, devices.count(item.Mac) ? devices[item.Mac] : "(not a device) " + item.Mac);
            }
        }
        std::map<std::string, int> once;
        for (const auto& [mac, address] : devices) once[mac] = 1;
        EXPECT_EQ(asked, once) << "not every device asked for exactly once";
        // At most one request a second, each with every device that waited meanwhile.
        const long long seconds = Millis(took) / 1000 + 1;
        EXPECT_LE(static_cast<long long>(posts.size()), seconds) << "more than one request a second";
        EXPECT_GT(largest, 1u) << "no request carried more than one device";
        EXPECT_LE(service.Connections(), posts.size()) << "the connection was not kept between requests";
        std::printf("[ figure ] identification: %zu requests for %zu devices in the first scan (%lld ms), the "
                    "largest with %zu devices; 0 in the scan after the restart\n",
                    posts.size(), devices.size(), Millis(took), largest);

        EXPECT_EQ(CellOf(list, camera, "Comment"), cameraText) << "the camera's answer is not shown";
        EXPECT_EQ(CellOf(list, plain, "Comment"), plainText);
        EXPECT_EQ(CellOf(list, E2eLan::kRuledAddress, "Comment"), "lab rule") << "an answer replaced a comment";
        session.Screenshot("identified");
        Quit(program);
    }
    EXPECT_EQ(picture(lan->Probe().Host("camera").Mac), std::to_string(kSecurityPicture) + "\n");
    EXPECT_EQ(picture(plainMac), std::to_string(kUnknownPicture) + "\n");
    ASSERT_TRUE(std::filesystem::exists(CacheFile())) << "no cache file beside the database";
    EXPECT_EQ(CacheSql("SELECT COUNT(*) FROM MAPPING"), std::to_string(devices.size()) + "\n");
    EXPECT_EQ(CacheSql("SELECT RESULT FROM MAPPING WHERE MAC = '" + CacheKey(lan->Probe().Host("camera").Mac) + "'"),
              std::string(R"({"type":")") + E2eLan::kCameraType + R"(","brand":")" + E2eLan::kCameraBrand +
                  R"(","model":")" + E2eLan::kCameraModel + "\"}\n");

    const size_t posted = service.Posts().size();
    const size_t connections = service.Connections();
    {
        SCOPED_TRACE("second start: answered from the cache file");
        testsupport::Peer& program = StartProgram();
        ScanNow(session);
        const E2eTable list = session.List(nmap.size());
        EXPECT_EQ(CellOf(list, camera, "Comment"), cameraText);
        Quit(program);
    }
    EXPECT_EQ(service.Posts().size(), posted) << "a cached device was asked for again";
    EXPECT_EQ(service.Connections(), connections);

    // Off: nothing goes out, even for devices the cache no longer answers.
    Configure(false);
    std::filesystem::remove(CacheFile());
    {
        SCOPED_TRACE("third start: the setting off");
        testsupport::Peer& program = StartProgram();
        ScanNow(session);
        session.List(nmap.size());
        Quit(program);
    }
    EXPECT_EQ(service.Connections(), connections) << "the service was reached with the setting off";
    EXPECT_EQ(service.Posts().size(), posted);
}

}  // namespace
}  // namespace quenvail::app::e2e

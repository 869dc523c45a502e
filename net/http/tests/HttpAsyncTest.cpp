// Failures the asynchronous HTTP client finds before it touches the network: they reach
// OnError at the next Service, never as exceptions.

#include <gtest/gtest.h>

#include <string>

#include "net/http/Wirelo.Http.Async.h"

using namespace quenvail::net;

TEST(HttpAsync, RejectsWhatItCannotFetchAtTheNextService) {
    const struct {
        const char* name;
        std::string url;
        int32_t timeout;
        int32_t connectTimeout;
        std::string error;
    } cases[] = {
        {"https", "https://10.77.0.1/", 1000, 1000,
         "HTTP: https is not supported by this client -- TLS is a later layer"},
        {"malformed URL", "http://", 1000, 1000, "HTTP: malformed or unsupported URL: http://"},
        {"other scheme", "ftp://h/", 1000, 1000, "HTTP: malformed or unsupported URL: ftp://h/"},
        {"Timeout", "http://10.77.0.1/", 0, 1000, "HTTP: Timeout must be positive, not 0"},
        {"ConnectTimeout", "http://10.77.0.1/", 1000, -5, "HTTP: ConnectTimeout must be positive, not -5"},
    };
    for (const auto& c : cases) {
        TWireloAsyncEngine engine;
        TWireloHttpAsync http(&engine);
        http.Timeout = c.timeout;
        http.ConnectTimeout = c.connectTimeout;
        int errors = 0, done = 0;
        std::string text;
        http.OnError = [&](TWireloHttpAsyncRequest* r) {
            ++errors;
            text = r->ErrorText();
            EXPECT_EQ(r->Phase(), THttpPhase::htpFailed);
        };
        http.OnDone = [&](TWireloHttpAsyncRequest*) { ++done; };
        TWireloHttpAsyncRequest* r = http.Get(c.url);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(errors, 0) << c.name;  // nothing is reported from inside Get
        EXPECT_EQ(http.Service(1000), TWireloAsyncRequestManager::kNoWait) << c.name;
        EXPECT_EQ(errors, 1) << c.name;
        EXPECT_EQ(done, 0) << c.name;
        EXPECT_EQ(text, c.error) << c.name;
        EXPECT_EQ(http.PendingCount(), 0u) << c.name;
    }
}

TEST(HttpAsync, ClientGoesAwayWhileAResolutionIsPending) {
    // A name for the resolver's threads (found in the hosts file, so nothing is sent); the
    // client is destroyed before the answer is taken.
    TWireloAsyncEngine engine;
    {
        TWireloHttpAsync http(&engine);
        http.Get("http://localhost:1/");
        EXPECT_EQ(http.PendingCount(), 1u);
    }
    engine.Poll(0);
}

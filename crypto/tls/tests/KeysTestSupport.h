#pragma once
// Helpers of the key schedule tests: random byte strings,
// and the openssl kdf command line as the oracle of the PRFs and of HKDF-Expand, many
// cases at a time on a few threads.

#include "crypto/tests/CryptoTestSupport.h"
#include "crypto/tls/Wirelo.Tls.Types.h"
#include "crypto/tls/tests/TlsErrorSupport.h"
#include "tests/netns/Process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace quenvail::crypto::tls::testsupport {

using crypto::testsupport::RandomBytes;

// One `openssl kdf` run: the output length, the -kdfopt settings and the algorithm.
struct KdfCall {
    int64_t length;
    std::vector<std::string> options;
    std::string algorithm;
};

// TLS1-PRF with digest SHA2-256, SHA2-384 or MD5-SHA1; label and seed go in as one seed.
inline KdfCall Tls1PrfCall(const std::string& digest, const TBytes& secret, const TBytes& labelAndSeed,
                           int64_t length) {
    using crypto::testsupport::ToHex;
    return {length,
            {"digest:" + digest, "hexsecret:" + ToHex(secret), "hexseed:" + ToHex(labelAndSeed)},
            "TLS1-PRF"};
}

// HKDF-Expand alone with the PRK as key and the label structure as info.
inline KdfCall HkdfExpandCall(const std::string& digest, const TBytes& key, const TBytes& info, int64_t length) {
    using crypto::testsupport::ToHex;
    return {length,
            {"digest:" + digest, "mode:EXPAND_ONLY", "hexkey:" + ToHex(key), "hexinfo:" + ToHex(info)},
            "HKDF"};
}

// The output of every call, in order (colon-separated hexadecimal read back into bytes).
// A failed run is a test failure and leaves its entry empty.
inline std::vector<TBytes> RunOpensslKdf(const std::vector<KdfCall>& calls) {
    std::vector<TBytes> results(calls.size());
    std::vector<std::string> failures(calls.size());
    std::atomic<std::size_t> next{0};
    const auto worker = [&] {
        for (std::size_t i = next++; i < calls.size(); i = next++) {
            std::vector<std::string> argv{"openssl", "kdf", "-keylen", std::to_string(calls[i].length)};
            for (const std::string& option : calls[i].options) {
                argv.push_back("-kdfopt");
                argv.push_back(option);
            }
            argv.push_back(calls[i].algorithm);
            const quenvail::testsupport::ExecResult run = quenvail::testsupport::RunProcess(argv);
            if (!run.Ok()) {
                failures[i] = run.Describe();
                continue;
            }
            std::string digits;
            for (char c : run.out)
                if (std::isxdigit(static_cast<unsigned char>(c))) digits += c;
            results[i] = crypto::testsupport::Hex(digits);
        }
    };
    // Each run is a short process start; a few at a time keep the whole batch quick.
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) threads.emplace_back(worker);
    for (std::thread& thread : threads) thread.join();
    for (std::size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(failures[i], "") << "openssl kdf call " << i;
    return results;
}

}  // namespace quenvail::crypto::tls::testsupport

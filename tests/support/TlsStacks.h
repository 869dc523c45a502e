#pragma once
// The system's TLS stacks as the tests meet them: which suites OpenSSL and GnuTLS know
// by name, and which ones each would serve here, so that a test picks a peer that speaks
// its suite and says plainly when none does.
//
// A stack may know a suite and still refuse it: a distribution's or an administrator's
// policy (OpenSSL's configured cipher list, GnuTLS's system priority file) or a library
// built without it. OpenSSL is taken as its configuration has it: its servers and
// reference clients run with the configuration in force. GnuTLS programs run under a
// priority file of the tests' own that allows everything the library has, leaving the
// system's file untouched and overriding a GNUTLS_SYSTEM_PRIORITY_FILE that the run
// inherited (a profile's or an image's, not a choice for these tests). Only
// QV_TEST_GNUTLS_PRIORITY_FILE names another file for the tests' peers
// (scripts/hardened-tls-check.sh uses it).
//
// Every answer says whether the stack was asked at all: a program that is missing, fails,
// times out or lists no suite is an error for the test to report, never a "does not have it".

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace quenvail::testsupport {

// The project's own variable that chooses the GnuTLS priority file of the tests' peers.
inline constexpr const char* kGnutlsPolicyVariable = "QV_TEST_GNUTLS_PRIORITY_FILE";

// What one stack answered when asked for its suites.
struct SuiteList {
    std::string asked;                       // the command line, for messages
    std::map<uint16_t, std::string> suites;  // code -> the stack's own name for it
    std::string error;                       // why there is no answer; empty when it listed suites

    bool Answered() const { return error.empty(); }
    // "<asked> lists 12 suites, not TLS_... (0x....)" or "<asked> failed: <error>".
    std::string Describe(const std::string& suite) const;
};

// Every suite the OpenSSL library knows, with its standard name
// (openssl ciphers -V -stdname 'ALL:COMPLEMENTOFALL:@SECLEVEL=0').
const SuiteList& OpensslKnownSuites();
// The suites OpenSSL's configured cipher list offers (openssl ciphers -V -stdname, TLS
// 1.3's included): what its servers agree to unless a test names the cipher itself.
const SuiteList& OpensslOfferedSuites();

// Every suite GnuTLS's table has, with GnuTLS's own name (gnutls-cli --list, whatever the
// policy).
const SuiteList& GnutlsKnownSuites();
// The suites that the priority string leaves on under the policy GnuTLS runs with here. A
// priority that gnutls-cli rejects is an error.
SuiteList GnutlsOfferedSuites(const std::string& priority);
// Put before a gnutls-serv or gnutls-cli command line: {"env", "GNUTLS_SYSTEM_PRIORITY_FILE=..."}
// naming the tests' own file or the one QV_TEST_GNUTLS_PRIORITY_FILE chose.
std::vector<std::string> GnutlsPolicyPrefix();
// Where the GnuTLS policy in force comes from, for messages.
std::string GnutlsPolicyText();

// "0xC02F", for messages.
std::string SuiteCodeText(uint16_t code);

}  // namespace quenvail::testsupport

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
// system's file untouched; when GNUTLS_SYSTEM_PRIORITY_FILE is already set for the run,
// that file is a deliberate choice and stands (scripts/hardened-tls-check.sh uses it).

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace quenvail::testsupport {

// Every suite the OpenSSL library knows, by code, with its standard name
// (openssl ciphers -stdname 'ALL:COMPLEMENTOFALL:@SECLEVEL=0'). Empty without openssl.
const std::map<uint16_t, std::string>& OpensslKnownSuites();
// The suites OpenSSL's configured cipher list offers (openssl ciphers -stdname, TLS 1.3's
// included): what its servers agree to unless a test names the cipher itself.
const std::set<uint16_t>& OpensslOfferedSuites();

// Every suite GnuTLS's table has, by code, with GnuTLS's own name (gnutls-cli --list,
// whatever the policy). Empty without gnutls-cli.
const std::map<uint16_t, std::string>& GnutlsKnownSuites();
// The suites that the priority string leaves on under the policy GnuTLS runs with here.
std::set<uint16_t> GnutlsOfferedSuites(const std::string& priority);
// Put before a gnutls-serv or gnutls-cli command line: {"env", "GNUTLS_SYSTEM_PRIORITY_FILE=..."}
// naming the tests' own file, or nothing when the run has chosen a file.
std::vector<std::string> GnutlsPolicyPrefix();
// Where the GnuTLS policy in force comes from, for messages.
std::string GnutlsPolicyText();

// "0xC02F", for messages.
std::string SuiteCodeText(uint16_t code);

}  // namespace quenvail::testsupport

#include "tests/support/TlsStacks.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/netns/Process.h"
#include "tests/support/TempFolder.h"

namespace quenvail::testsupport {
namespace {

// Two hexadecimal bytes written as "0xC0,0x2F" or "0xc0, 0x2f" at pos; -1 when not there.
int CodeAt(const std::string& line, std::size_t pos) {
    if (pos == std::string::npos || pos + 4 > line.size() || line.compare(pos, 2, "0x") != 0) return -1;
    const std::size_t second = line.find("0x", pos + 4);
    if (second == std::string::npos || second > pos + 6) return -1;
    try {
        return std::stoi(line.substr(pos + 2, 2), nullptr, 16) << 8 |
               std::stoi(line.substr(second + 2, 2), nullptr, 16);
    } catch (const std::exception&) {
        return -1;
    }
}

// Runs a listing command and reads its suites with parse; an answer only when the program
// ran to a clean end and listed at least one suite.
template <typename Parse>
SuiteList List(const std::vector<std::string>& argv, Parse parse) {
    SuiteList list;
    for (const std::string& word : argv) list.asked += (list.asked.empty() ? "" : " ") + word;
    ExecResult run;
    try {
        run = RunProcess(argv, std::chrono::seconds(20));
    } catch (const std::exception& e) {
        list.error = std::string("could not be started: ") + e.what();
        return list;
    }
    if (!run.Ok()) {
        list.error = run.Describe();
        return list;
    }
    std::istringstream text(run.out);
    for (std::string line; std::getline(text, line);) parse(line, list.suites);
    if (list.suites.empty()) list.error = "listed no suite; its output: " + run.out.substr(0, 300);
    return list;
}

// code -> standard name, from lines such as "   0xC0,0x2F - TLS_ECDHE_RSA_WITH_AES_128_GCM_SHA256 ...".
SuiteList OpensslList(const std::vector<std::string>& argv) {
    return List(argv, [](const std::string& line, std::map<uint16_t, std::string>& suites) {
        const std::size_t name = line.find(" - ");
        const int code = CodeAt(line, line.find("0x"));
        if (code < 0 || name == std::string::npos) return;
        const std::size_t end = line.find(' ', name + 3);
        suites[static_cast<uint16_t>(code)] = line.substr(name + 3, end - name - 3);
    });
}

// code -> GnuTLS name, from lines such as "TLS_RSA_3DES_EDE_CBC_SHA1   0x00, 0x0a  TLS1.0".
SuiteList GnutlsList(const std::vector<std::string>& options) {
    std::vector<std::string> argv = GnutlsPolicyPrefix();
    argv.push_back("gnutls-cli");
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back("--list");
    return List(argv, [](const std::string& line, std::map<uint16_t, std::string>& suites) {
        const std::size_t nameEnd = line.find_first_of(" \t");
        if (line.rfind("TLS_", 0) != 0 || nameEnd == std::string::npos) return;
        const int code = CodeAt(line, line.find("0x", nameEnd));
        if (code >= 0) suites[static_cast<uint16_t>(code)] = line.substr(0, nameEnd);
    });
}

// The tests' own GnuTLS policy: no overrides, so everything the library has stays on.
// Written once per process in a folder of its own, removed at the process's end.
class OwnGnutlsPolicy {
public:
    OwnGnutlsPolicy() {
        std::ofstream(Path()) << "# The tests' own GnuTLS policy: the library's defaults, nothing disabled.\n"
                                 "[overrides]\n";
    }
    std::string Path() const { return folder_ / "gnutls-policy.conf"; }

private:
    TempFolder folder_{"qv-gnutls-policy"};
};

// The file QV_TEST_GNUTLS_PRIORITY_FILE chooses; an inherited GNUTLS_SYSTEM_PRIORITY_FILE
// is no choice of ours and is overridden.
const char* ChosenPolicy() {
    const char* chosen = std::getenv(kGnutlsPolicyVariable);
    return chosen != nullptr && *chosen != '\0' ? chosen : nullptr;
}

}  // namespace

std::string SuiteList::Describe(const std::string& suite) const {
    if (!Answered()) return asked + " failed: " + error;
    return asked + " lists " + std::to_string(suites.size()) + " suites, not " + suite;
}

const SuiteList& OpensslKnownSuites() {
    static const auto suites = OpensslList({"openssl", "ciphers", "-V", "-stdname", "ALL:COMPLEMENTOFALL:@SECLEVEL=0"});
    return suites;
}

const SuiteList& OpensslOfferedSuites() {
    static const auto suites = OpensslList({"openssl", "ciphers", "-V", "-stdname"});
    return suites;
}

const SuiteList& GnutlsKnownSuites() {
    static const auto suites = GnutlsList({});
    return suites;
}

SuiteList GnutlsOfferedSuites(const std::string& priority) { return GnutlsList({"--priority", priority}); }

std::vector<std::string> GnutlsPolicyPrefix() {
    if (const char* chosen = ChosenPolicy()) return {"env", std::string("GNUTLS_SYSTEM_PRIORITY_FILE=") + chosen};
    static const OwnGnutlsPolicy own;
    return {"env", "GNUTLS_SYSTEM_PRIORITY_FILE=" + own.Path()};
}

std::string GnutlsPolicyText() {
    if (const char* chosen = ChosenPolicy())
        return std::string("the policy file that ") + kGnutlsPolicyVariable + " chose, " + chosen;
    return "the tests' own policy file, which disables nothing";
}

std::string SuiteCodeText(uint16_t code) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", code);
    return text;
}

}  // namespace quenvail::testsupport

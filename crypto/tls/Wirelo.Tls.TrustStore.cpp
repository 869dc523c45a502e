/*
 * Builds a read-only set of trust anchors from PEM files. Load runs the configured sources in a
 * fixed order through AddFile, directly or by way of AddDirectory; there each certificate block is
 * parsed, compared with the anchors already held and then stored. Anchors sit in a vector, and a
 * multimap from subject name to vector index serves both the duplicate check and FindBySubject.
 * Anchors are added only inside Load, before the store is handed out as const.
 */
#include "crypto/tls/Wirelo.Tls.TrustStore.h"

#include "crypto/tls/Wirelo.Tls.Pem.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace quenvail::crypto::tls {

namespace {

constexpr std::string_view kCertificateLabel = "CERTIFICATE";
// Far above any real bundle; a larger file is skipped rather than read into memory.
constexpr std::uintmax_t kMaxFileSize = 64u << 20;

std::optional<std::string> ReadWholeFile(const std::string& path) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    // A file of exactly 64 * 2^20 = 67108864 bytes still passes. An empty file comes back as an
    // empty string, not as nullopt.
    if (error || size > kMaxFileSize) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return std::move(text).str();
}

std::optional<std::string> Environment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    // Copied, because a later change to the environment may invalidate the pointer getenv gave.
    return std::string(value);
}

}  // namespace

void TWireloTlsTrustStore::AddFile(const std::string& path) {
    const std::optional<std::string> text = ReadWholeFile(path);
    if (!text) {
        ++skipped_;
        return;
    }
    TWireloTlsPemContents contents = ReadPemBlocks(*text);
    skipped_ += contents.skipped;
    for (TWireloTlsPemBlock& block : contents.blocks) {
        if (block.label != kCertificateLabel) continue;  // keys and parameters are no anchors
        TWireloTlsCertificateParse parsed = ParseCertificate(block.der);
        if (!parsed.Certificate) {
            ++skipped_;
            continue;
        }
        // Equal certificates have equal subjects, so the full DER comparison runs on these
        // candidates alone. The pointers must be used before the push_back below, which may
        // reallocate anchors_.
        const std::vector<const TWireloTlsTrustAnchor*> sameSubject = FindBySubject(parsed.Certificate->SubjectName);
        const bool known = std::any_of(sameSubject.begin(), sameSubject.end(),
                                       [&](const TWireloTlsTrustAnchor* a) { return a->der == block.der; });
        if (known) continue;
        // The size before push_back is the index the new anchor gets: with 5 anchors held, the
        // entry stores 5. SubjectName must be read before the next line moves the certificate
        // away.
        bySubject_.emplace(parsed.Certificate->SubjectName, anchors_.size());
        anchors_.push_back({std::move(block.der), path, std::move(parsed.Certificate)});
    }
}

void TWireloTlsTrustStore::AddDirectory(const std::string& path) {
    std::error_code error;
    std::filesystem::directory_iterator entries(path, error);
    if (error) {
        ++skipped_;
        return;
    }
    // Sorted, so that the first source of an anchor does not depend on the directory order.
    std::vector<std::string> files;
    // A failed increment turns the iterator into the end iterator, so the loop stops and error
    // keeps the cause.
    for (; entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        std::error_code typeError;  // an entry that cannot be examined is no regular file
        if (entries->is_regular_file(typeError)) files.push_back(entries->path().string());
    }
    if (error) ++skipped_;  // the listing broke off; what was listed is still read
    std::sort(files.begin(), files.end());
    for (const std::string& file : files) AddFile(file);
}

bool TWireloTlsTrustStore::TByteOrder::operator()(const TBytes& a, const TBytes& b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](uint8_t x, uint8_t y) { return x < y; });
}

// Equal keys of a multimap keep their insertion order, which gives the loading order. The pointers
// refer into anchors_ and are valid only while the store lives.
std::vector<const TWireloTlsTrustAnchor*> TWireloTlsTrustStore::FindBySubject(const TBytes& subjectName) const {
    std::vector<const TWireloTlsTrustAnchor*> found;
    const auto [first, last] = bySubject_.equal_range(subjectName);
    for (auto it = first; it != last; ++it) found.push_back(&anchors_[it->second]);
    return found;
}

std::shared_ptr<const TWireloTlsTrustStore> TWireloTlsTrustStore::Load(const TWireloTlsTrustSettings& settings) {
    // The constructor is private, so make_shared could not call it.
    std::shared_ptr<TWireloTlsTrustStore> store(new TWireloTlsTrustStore());
    if (settings.bundleFile) store->AddFile(*settings.bundleFile);
    if (settings.directory) store->AddDirectory(*settings.directory);
    if (settings.caFile) store->AddFile(*settings.caFile);
    return store;
}

TWireloTlsTrustSettings TWireloTlsTrustStore::SettingsFromEnvironment(const std::optional<std::string>& caFile) {
    TWireloTlsTrustSettings settings;
    // The default is used only when the variable is unset or empty; a path that cannot be read is
    // counted as skipped, with no fallback.
    settings.bundleFile = Environment("SSL_CERT_FILE").value_or(kDefaultBundle);
    settings.directory = Environment("SSL_CERT_DIR");
    settings.caFile = caFile;
    return settings;
}

std::shared_ptr<const TWireloTlsTrustStore> TWireloTlsTrustStore::Default() {
    // A function-local static: initialised once, thread-safe, by the first caller.
    static const std::shared_ptr<const TWireloTlsTrustStore> store = Load(SettingsFromEnvironment(std::nullopt));
    return store;
}

}  // namespace quenvail::crypto::tls

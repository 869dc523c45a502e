// URL resolution of typical references (each parsed, then resolved against a parsed page
// URL), data: URI decoding of a 64 KiB and an 8 MiB Base64 payload, and the 8 MiB decode
// beside coreutils' base64 -d on the same text.
//
// The peer reads the text from a file and writes the bytes to a file, in a process of its
// own; its time runs from the spawn to the wait, so it includes starting the program
// (about a millisecond, against some ten of decoding). Ours is shown two ways beside it:
// DecodeDataUri over the text in memory into a memory stream, the work the engine does, and
// the same file-in, file-out work through file streams and the Base64 decoding stream.
// The text is one line (as data: URIs are written) or wrapped at 76 columns (as base64
// writes it), chosen by the benchmark's argument. Figures are MB/s of Base64 text, medians
// of the iterations; the goal is at least the peer's rate.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "html/base/Glimmet.Url.h"
#include "platform/rtl/Rtl.Base64.h"
#include "platform/rtl/Rtl.Streams.h"
#include "tests/support/BenchmarkPeer.h"
#include "tests/support/TempFolder.h"

extern char** environ;

using namespace quenvail;
using namespace quenvail::html;

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kUrlGoal = 1.0;
constexpr const char* kBase64Tool = "/usr/bin/base64";

// Base64 of random bytes (raw mt19937 output, the same in every build), textBytes long,
// optionally wrapped into lines of 76 characters.
std::string Base64Text(size_t textBytes, bool wrapped) {
    std::mt19937 engine(20261214);
    std::vector<uint8_t> plain(textBytes / 4 * 3);
    for (auto& b : plain) b = static_cast<uint8_t>(engine());
    std::string text = rtl::Base64Encode(plain);
    if (wrapped) {
        std::string lines;
        lines.reserve(text.size() + text.size() / 76 + 1);
        for (size_t at = 0; at < text.size(); at += 76) lines.append(text, at, 76).push_back('\n');
        text = std::move(lines);
    }
    return text;
}

void BM_ResolveUrl(benchmark::State& state) {
    TGlimmetUrl base;
    TGlimmetUrl::Parse(base, "https://www.example.org/docs/guide/page.html?lang=en#intro");
    const char* const references[] = {
        "img/logo.png", "../style/main.css?v=3", "/favicon.ico", "#section-2", "?page=2",
        "//cdn.example.net/lib/app.js", "https://other.example/x/./y/../z.svg", "./a/b/../../c/d.png",
    };
    TGlimmetUrl reference, result;
    for (auto _ : state) {
        for (const char* text : references) {
            TGlimmetUrl::Parse(reference, text);
            ResolveUrl(result, base, reference);
            benchmark::DoNotOptimize(result.url.data());
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(std::size(references)));
}
BENCHMARK(BM_ResolveUrl);

void BM_DecodeDataUri(benchmark::State& state) {
    const std::string uri = "data:image/png;base64," + Base64Text(size_t(state.range(0)), false);
    for (auto _ : state) {
        auto stream = DecodeDataUri(uri);
        benchmark::DoNotOptimize(stream->Memory());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(uri.size()));
}
BENCHMARK(BM_DecodeDataUri)->Arg(64 * 1024)->Arg(8 * 1024 * 1024)->Unit(benchmark::kMicrosecond);

// base64 -d input > output, timed from the spawn to the wait.
double PeerSeconds(const std::string& input, const std::string& output) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::string tool = kBase64Tool, flag = "-d", in = input;
    char* argv[] = {tool.data(), flag.data(), in.data(), nullptr};
    const Clock::time_point start = Clock::now();
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, kBase64Tool, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("cannot start base64");
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    const double seconds = testsupport::SecondsSince(start);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("base64 -d failed");
    return seconds;
}

// Ours from file to file: a file stream, the Base64 decoding stream over it, a file stream.
double OursFileSeconds(const std::string& input, const std::string& output) {
    const Clock::time_point start = Clock::now();
    rtl::TFileStream in(input, rtl::TFileStream::TMode::fmOpenRead);
    rtl::TBase64DecodingStream decoder(in, rtl::TBase64DecodingStream::TMode::SkipOthers);
    rtl::TFileStream out(output, rtl::TFileStream::TMode::fmCreate);
    out.CopyFrom(decoder, 0);
    return testsupport::SecondsSince(start);
}

// Argument 0: the text in one line or wrapped; argument 1: ours in memory (DecodeDataUri)
// or from file to file.
void BM_DecodeBesideBase64Tool(benchmark::State& state) {
    const bool wrapped = state.range(0) != 0;
    const bool fileToFile = state.range(1) != 0;
    if (::access(kBase64Tool, X_OK) != 0) {
        state.SkipWithError("coreutils base64 is not installed");
        return;
    }
    const std::string text = Base64Text(8 * 1024 * 1024, wrapped);
    const std::string uri = "data:;base64," + text;
    testsupport::TempFolder dir("qv-urlbench");
    const std::string input = dir / "in.b64";
    std::ofstream(input, std::ios::binary) << text;
    const std::string peerOut = dir / "peer.bin", oursOut = dir / "ours.bin";

    // Both must make the same bytes before any figure means something.
    PeerSeconds(input, peerOut);
    OursFileSeconds(input, oursOut);
    const auto decoded = DecodeDataUri(uri);
    const auto slurp = [](const std::string& name) {
        std::ifstream f(name, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    };
    const std::string peerBytes = slurp(peerOut);
    if (!decoded || peerBytes != std::string(decoded->Bytes().begin(), decoded->Bytes().end()) ||
        peerBytes != slurp(oursOut)) {
        state.SkipWithError("ours and base64 -d decode the text differently");
        return;
    }

    std::vector<double> ours, peer;
    for (auto _ : state) {
        if (fileToFile) {
            ours.push_back(OursFileSeconds(input, oursOut));
        } else {
            const Clock::time_point start = Clock::now();
            auto stream = DecodeDataUri(uri);
            benchmark::DoNotOptimize(stream->Memory());
            ours.push_back(testsupport::SecondsSince(start));
        }
        state.SetIterationTime(ours.back());
        peer.push_back(PeerSeconds(input, peerOut));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    const auto rate = [&](double seconds) { return double(text.size()) / seconds / 1e6; };
    state.counters["ours MB/s"] = rate(testsupport::Median(ours));
    testsupport::ReportBesidePeer(state, rate(testsupport::Median(ours)), rate(testsupport::Median(peer)), "base64 MB/s", "base64", kUrlGoal,
                                  std::string(fileToFile ? "file to file" : "data: URI in memory") +
                                      (wrapped ? ", 76 columns: " : ", one line: "));
}
BENCHMARK(BM_DecodeBesideBase64Tool)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->UseManualTime()
    ->Iterations(15)
    ->Unit(benchmark::kMillisecond);

}  // namespace

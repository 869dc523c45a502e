// Feeds the native container: the first byte picks what the rest is. 0: a URL and a base
// (split at the first NUL) through key resolution, percent-decoding and the fetch test;
// 1: the bytes as a registered picture, sniffed first; 2: the bytes after "data:" as a
// data: URI picture; 3: the bytes as a fetched style sheet; 4: the rest as a file name
// beside a resource folder; 5: the rest as text for the three text transforms. An inotify watch on a file outside that folder (reachable by
// "../outside/secret" and by a symbolic link inside) aborts when anything opens it.

#include <sys/inotify.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "html/canvas/tests/RecordingCanvas.h"
#include "html/media/codecs/Glimmet.DecoderRegistration.h"
#include "html/view/Glimmet.NativeContainer.h"
#include "tests/fuzz/FuzzTarget.h"

using namespace quenvail;
using namespace quenvail::html;

namespace NativeContainerFuzz {

using quenvail::fuzzing::Require;

// The resource folder, the watched file outside it, and the watch.
struct TJail {
    std::string root;
    std::string pages;
    int watch = -1;

    TJail() {
        std::string pattern = (std::filesystem::temp_directory_path() / "qv-fuzz-view-XXXXXX").string();
        Require(::mkdtemp(pattern.data()) != nullptr);
        root = pattern;
        pages = root + "/pages";
        std::filesystem::create_directory(pages);
        std::filesystem::create_directory(root + "/outside");
        const std::string secret = root + "/outside/secret";
        std::ofstream(secret) << "GIF89a";
        std::filesystem::create_symlink(secret, pages + "/link");
        std::filesystem::create_symlink(root + "/outside", pages + "/away");
        std::ofstream(pages + "/ok.css") << "p{}";
        watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        Require(watch >= 0 && ::inotify_add_watch(watch, secret.c_str(), IN_OPEN | IN_ACCESS) >= 0);
    }
    ~TJail() {
        ::close(watch);
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    void RequireUntouched() const {
        alignas(inotify_event) char buffer[1024];
        Require(::read(watch, buffer, sizeof buffer) <= 0);
    }
};

TJail& Jail() {
    static TJail jail;
    return jail;
}

void Resolve(TGlimmetNativeContainer& container, std::string_view text) {
    const size_t nul = text.find('\0');
    const std::string_view url = text.substr(0, nul);
    const std::string_view base = nul == std::string_view::npos ? std::string_view() : text.substr(nul + 1);
    const std::string decoded = PercentDecodeUrl(url);
    Require(decoded.size() <= url.size());
    Require((decoded.size() == url.size()) == (decoded == url));
    const std::string key = container.ImageKey(url, base);
    if (url.size() >= 2 && (url[0] == '#' || url[0] == '@')) Require(key == url);
    (void)IsFetchableUrl(key);
    (void)container.ResolveUrl(url, base);
}

}  // namespace NativeContainerFuzz

QUENVAIL_FUZZ_TARGET(NativeContainerFuzz) {
    static const bool registered = (RegisterEngineDecoders(), true);
    (void)registered;
    if (size == 0) return 0;
    TJail& jail = Jail();
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    canvastest::TRecordingCanvas canvas;
    TGlimmetNativeContainer container(&canvas);
    container.SetResourceFolder(jail.pages);
    container.OnFetchUrl = [rest](TGlimmetNativeContainer&, const std::string&, rtl::TStream& stream, bool& ok) {
        stream.Write(rest.data(), rest.size());
        ok = true;
    };
    switch (data[0] % 6) {
        case 0: Resolve(container, rest); break;
        case 1: {
            rtl::TReadOnlyStream stream(data + 1, size - 1);
            if (size > 2) stream.SetPosition(1);
            (void)SniffPictureFormat(stream);
            Require(stream.Position() == (size > 2 ? 1 : 0));
            container.AddImage("p", stream);
            const TGlimmetImageHandle image = container.LoadImage("#p", "");
            Require(container.LoadImage("#p", "") == image);
            container.ClearImages();
            break;
        }
        case 2: (void)container.LoadImage("data:" + std::string(rest), ""); break;
        case 3: {
            std::string text, base = "http://dev.lan/";
            container.ImportCss(text, "a.css", base);
            Require(text.empty() || text.ends_with("\r\n"));
            break;
        }
        case 5:
            for (uint8_t transform = 1; transform <= 3; ++transform) {
                std::string text(rest);
                container.TransformText(text, transform);
            }
            break;
        default: {
            const std::string name(rest);
            (void)container.LoadImage(name, jail.pages);
            std::string text, base = jail.pages;
            container.ImportCss(text, name, base);
            break;
        }
    }
    jail.RequireUntouched();
    return 0;
}

// Files seen by the native container: sniffing against the `file` tool, and the resource
// folder that no page name may leave, watched with inotify for opens outside it.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "html/canvas/tests/RecordingCanvas.h"
#include "html/view/Glimmet.NativeContainer.h"
#include "html/view/tests/ViewFixtures.h"

namespace quenvail::html {
namespace {

using canvastest::TRecordingCanvas;

// Checks the picture sniffer and the container's file access against real files on disk. The
// fixture supplies a folder of sample files, and a test is skipped when that folder reports an
// error. One test has an outside tool name each sample's type, then requires both the tool and the
// sniffer to match the same table. The other builds a resource folder beside a forbidden one, asks
// the container for names that reach across, and uses OpenWatch to show that the forbidden files
// were not even opened.
class NativeContainerFiles : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        folder_ = viewtest::FixtureFolder(error);
        if (!error.empty()) GTEST_SKIP() << error;
    }
    std::string folder_;
};

TEST_F(NativeContainerFiles, SniffingAgreesWithTheFileTool) {
    struct Case {
        const char* file;
        TGlimmetPictureFormat kind;
    };
    const Case cases[] = {
        {"pic.png", TGlimmetPictureFormat::Png},       {"pic.jpg", TGlimmetPictureFormat::Jpeg},
        {"pic.bmp", TGlimmetPictureFormat::Bmp},       {"anim.gif", TGlimmetPictureFormat::Gif},
        {"pic.svg", TGlimmetPictureFormat::SvgOrXml}, {"pic.xml", TGlimmetPictureFormat::SvgOrXml},
        {"doc.xml", TGlimmetPictureFormat::SvgOrXml}, {"pic.webp", TGlimmetPictureFormat::WebP},
        {"web.ttf", TGlimmetPictureFormat::None},
    };
    const std::pair<TGlimmetPictureFormat, std::vector<std::string>> mimes[] = {
        {TGlimmetPictureFormat::Png, {"image/png"}},
        {TGlimmetPictureFormat::Jpeg, {"image/jpeg"}},
        {TGlimmetPictureFormat::Bmp, {"image/bmp", "image/x-ms-bmp"}},
        {TGlimmetPictureFormat::Gif, {"image/gif"}},
        {TGlimmetPictureFormat::SvgOrXml, {"image/svg+xml", "text/xml"}},
        {TGlimmetPictureFormat::WebP, {"image/webp"}},
    };
    std::vector<std::string> argv{"/usr/bin/file", "-b", "--mime-type"};
    for (const Case& c : cases) argv.push_back(folder_ + "/" + c.file);
    // One run covers all samples. The tool prints one bare type per argument in argument order, so
    // line n of its output belongs to case n.
    const testsupport::ExecResult result = testsupport::RunProcess(argv);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::istringstream lines(result.out);
    for (const Case& c : cases) {
        std::string mime;
        std::getline(lines, mime);
        // The tool's kind maps to ours; a file it does not call a picture or XML is none.
        TGlimmetPictureFormat toolKind = TGlimmetPictureFormat::None;
        // A type found in no list, as expected for web.ttf, leaves toolKind at None.
        for (const auto& [kind, names] : mimes)
            if (std::find(names.begin(), names.end(), mime) != names.end()) toolKind = kind;
        // Checks the table against the tool first, so a wrong expectation can be told from a wrong
        // sniff.
        EXPECT_EQ(toolKind, c.kind) << c.file << " is " << mime;
        auto stream = viewtest::StreamOf(viewtest::ReadBytes(folder_ + "/" + c.file));
        stream->SetPosition(1);
        stream->SetPosition(0);
        EXPECT_EQ(SniffPictureFormat(*stream), c.kind) << c.file;
        // Sniffing only peeks: the position must be back where it was.
        EXPECT_EQ(stream->Position(), 0);
    }
    // Short and mid-stream reads.
    auto tiny = viewtest::StreamOf({0x89, 'P', 'N'});
    // Three bytes are only the start of the eight-byte PNG signature, so a partial match must not
    // count.
    EXPECT_EQ(SniffPictureFormat(*tiny), TGlimmetPictureFormat::None);
    // RIFF starts at index 1 and WEBP at index 9, eight bytes later, so it matches only if offsets
    // count from the current position, not from the stream's start.
    auto riff = viewtest::StreamOf({'x', 'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P'});
    riff->SetPosition(1);
    EXPECT_EQ(SniffPictureFormat(*riff), TGlimmetPictureFormat::WebP);
    EXPECT_EQ(riff->Position(), 1);
}

// An inotify watch on one file; Opened() tells whether anything opened it since.
class OpenWatch {
public:
    explicit OpenWatch(const std::string& path) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (fd_ >= 0) ::inotify_add_watch(fd_, path.c_str(), IN_OPEN | IN_ACCESS);
    }
    ~OpenWatch() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool Valid() const { return fd_ >= 0; }
    // The descriptor does not block, so with no event queued the read fails at once and the answer
    // is false. Reading also consumes the events it returns.
    bool Opened() const {
        alignas(inotify_event) char buffer[4096];
        return ::read(fd_, buffer, sizeof buffer) > 0;
    }

private:
    int fd_;
};

TEST_F(NativeContainerFiles, NamesLeavingTheResourceFolderOpenNothing) {
    testsupport::TempFolder root("qv-view-jail");
    const std::string pages = root.File("pages"), outside = root.File("outside");
    ASSERT_EQ(::mkdir(pages.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(outside.c_str(), 0700), 0);
    const std::vector<uint8_t> png = viewtest::ReadBytes(folder_ + "/pic.png");
    for (const std::string& target : {outside + "/secret.png", outside + "/secret.css", pages + "/ok.png"})
        std::ofstream(target, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size());
    ASSERT_EQ(::symlink((outside + "/secret.png").c_str(), (pages + "/link.png").c_str()), 0);
    ASSERT_EQ(::symlink(outside.c_str(), (pages + "/away").c_str()), 0);

    TRecordingCanvas canvas;
    TGlimmetNativeContainer container(&canvas);
    EXPECT_EQ(container.LoadImage(pages + "/ok.png", ""), 0u) << "no folder set: no file is read";
    container.SetResourceFolder(pages);
    EXPECT_NE(container.LoadImage("ok.png", pages), 0u);
    // %6F is the letter o, so this is ok.png again: names are percent-decoded, which gives the
    // encoded names below their meaning.
    EXPECT_NE(container.LoadImage("%6Fk.png", ""), 0u);

    // Watched only now, because writing the files above opened them too. A watch follows the file
    // itself, so an open through link.png or away/ is also reported.
    OpenWatch watchPng(outside + "/secret.png"), watchCss(outside + "/secret.css");
    ASSERT_TRUE(watchPng.Valid() && watchCss.Valid());
    // Plain and encoded parent steps, an absolute path, a linked directory, and a path that begins
    // with the allowed folder but climbs out of it.
    const std::string escaping[] = {
        "../outside/secret", "%2e%2e/outside/secret", "%2E%2E%2Foutside%2Fsecret", outside + "/secret",
        "away/secret", pages + "/../outside/secret", "./../outside/secret",
    };
    for (const std::string& name : escaping) {
        EXPECT_EQ(container.LoadImage(name + ".png", pages), 0u) << name;
        EXPECT_EQ(container.LoadImage(name + ".png", ""), 0u) << name;
        std::string text, base = pages;
        container.ImportCss(text, name + ".css", base);
        EXPECT_EQ(text, "") << name;
    }
    // The name stays inside the folder; only the link's target lies outside.
    EXPECT_EQ(container.LoadImage("link.png", pages), 0u);
    // A result of 0 could also follow a file that was opened and then rejected; the watches rule
    // that out.
    EXPECT_FALSE(watchPng.Opened());
    EXPECT_FALSE(watchCss.Opened());
    // The folder's own files still are read after all that.
    EXPECT_NE(container.LoadImage(pages + "/ok.png", "/elsewhere"), 0u);
}

}  // namespace
}  // namespace quenvail::html

// The engine's canvas class and the per-thread shared canvas.

#include <gtest/gtest.h>

#include <thread>

#include "html/canvas/Glimmet.Canvas.Cairo.h"
#include "html/canvas/Glimmet.Engine.h"

namespace quenvail::html {
namespace {

TEST(Engine, TheDefaultCanvasIsTheCairoOne) {
    const std::unique_ptr<TGlimmetCanvas> a = CreateDefaultCanvas();
    const std::unique_ptr<TGlimmetCanvas> b = CreateDefaultCanvas();
    EXPECT_NE(dynamic_cast<TGlimmetCairoCanvas*>(a.get()), nullptr);
    EXPECT_NE(a->CanvasNumber(), b->CanvasNumber());
}

TEST(Engine, OneSharedCanvasPerThread) {
    FreeThreadCanvas();  // nothing when the thread has none
    TGlimmetCanvas& first = GetThreadCanvas();
    EXPECT_EQ(&GetThreadCanvas(), &first);
    // The number is copied out because the reference dies with the FreeThreadCanvas further down,
    // and a new canvas might reuse the old address.
    const uint32_t here = first.CanvasNumber();

    uint32_t there = 0, thereAgain = 0;
    std::thread other([&] {
        there = GetThreadCanvas().CanvasNumber();
        thereAgain = GetThreadCanvas().CanvasNumber();
    });  // the thread's end frees its canvas
    // Joining comes first: it makes the thread's writes to there and thereAgain visible here, and
    // ends every use of the captured locals.
    other.join();
    EXPECT_NE(there, 0u);
    EXPECT_EQ(there, thereAgain);
    EXPECT_NE(there, here);
    EXPECT_EQ(GetThreadCanvas().CanvasNumber(), here);

    FreeThreadCanvas();
    EXPECT_NE(GetThreadCanvas().CanvasNumber(), here) << "a freed canvas is made anew";
    // Two calls in a row: the second meets a thread whose canvas is already gone and must do
    // nothing.
    FreeThreadCanvas();
    FreeThreadCanvas();
}

}  // namespace
}  // namespace quenvail::html

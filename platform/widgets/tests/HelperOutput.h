#pragma once
// Reading a helper program's output from a test that serves the main loop meanwhile.

#include <glib-unix.h>

#include <optional>
#include <string>

#include "platform/widgets/tests/WidgetTestHelpers.h"
#include "tests/support/BackgroundProcess.h"

namespace quenvail::widgets::testing {

// The next line of a helper's output, answering our own bus and X traffic meanwhile.
inline std::string PumpForLine(testsupport::BackgroundProcess& process) {
    const guint watch = g_unix_fd_add(
        process.OutputFd(), static_cast<GIOCondition>(G_IO_IN | G_IO_HUP),
        [](int, GIOCondition condition, gpointer) {
            return (condition & G_IO_HUP) ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
        },
        nullptr);
    std::optional<std::string> line;
    RunUntil([&] {
        process.ReadAvailable();
        line = process.TakeLine();
        return line.has_value();
    });
    if (GSource* source = g_main_context_find_source_by_id(nullptr, watch)) g_source_destroy(source);
    return line.value_or("");
}

}  // namespace quenvail::widgets::testing

// The hand-over benchmark's peer: a minimal GApplication with a unique id on the session
// bus. The primary instance prints "FIRST" and stays; a later start's command line reaches
// it over the bus, and it prints "HANDOVER" and its arguments.

#include <gio/gio.h>

#include <cstdio>

namespace {

int OnCommandLine(GApplication* application, GApplicationCommandLine* commandLine, gpointer) {
    if (!g_application_command_line_get_is_remote(commandLine)) {
        g_application_hold(application);
        std::printf("FIRST\n");
        return 0;
    }
    int argc = 0;
    gchar** argv = g_application_command_line_get_arguments(commandLine, &argc);
    std::printf("HANDOVER");
    for (int i = 0; i < argc; ++i) std::printf(" %s", argv[i]);
    std::printf("\n");
    g_strfreev(argv);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    setvbuf(stdout, nullptr, _IOLBF, 0);
    GApplication* application = g_application_new("org.quenvail.HandOverPeer", G_APPLICATION_HANDLES_COMMAND_LINE);
    g_signal_connect(application, "command-line", G_CALLBACK(OnCommandLine), nullptr);
    const int status = g_application_run(application, argc, argv);
    g_object_unref(application);
    return status;
}

#include "main/front_loop.h"

#include "adapter/xboard.h"
#include "frontend/adapter_channel.h"
#include "frontend/board.h"
#include "frontend/commands.h"
#include "frontend/console.h"
#include "frontend/flags.h"
#include "frontend/game_state.h"
#include "frontend/interrupt.h"
#include "frontend/line_editor.h"
#include "frontend/turn_loop.h"
#include "main/line_channel.h"
#include "main/wiring.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <pthread.h>

namespace wiring {

namespace {

void ScanBareWords(int argc, char** argv) {
    for (int i = 0; i < argc; ++i)
        if (argv[i] != nullptr && std::strcmp(argv[i], "xboard") == 0)
            frontend::FrontFlags |= frontend::XboardMode;
}

void SendStartCommands(const FrontStartCommands& commands) {
    char text[frontend::BUF_SIZE];
    if (commands.book_file != nullptr && commands.book_file[0] != '\0') {
        std::snprintf(text, sizeof text, "book add %s\nquit", commands.book_file);
        frontend::SendToEngine(text);
    }
    if (commands.easy) frontend::SendToEngine("easy");
    if (commands.memory > 0) {
        std::snprintf(text, sizeof text, "memory %d", commands.memory);
        frontend::SendToEngine(text);
    }
    if (commands.post) {
        frontend::SendToEngine("post");
        frontend::ThinkingShown = true;
    }
    if (commands.manual) frontend::SendToEngine("force");
}

} // namespace

void RunFrontEnd(const FrontStartCommands& commands, int argc, char** argv) {
    using namespace frontend;
    InitFrontTables();
    ResetGameState();
    std::fflush(stdout); // the adapter makes standard output unbuffered

    // Whichever thread ends the process, the terminal must not be left in the
    // line editor's modes. Set before the other threads exist.
    SetExitHook([](int) { RestoreTerminal(); });
    // The other threads never take SIGINT: at the console it is the main
    // thread's to act on (see CatchConsoleInterrupt), and its wait must end.
    sigset_t interrupt;
    sigset_t found;
    sigemptyset(&interrupt);
    sigaddset(&interrupt, SIGINT);
    pthread_sigmask(SIG_BLOCK, &interrupt, &found);
    StartAdapter(FlagSet(XboardMode),
                 commands.book_file != nullptr && commands.book_file[0] != '\0');
    pthread_sigmask(SIG_SETMASK, &found, nullptr);
    SetEngineChannel(FrontChannel.to_peer[1], FrontChannel.from_peer[0]);
    SetEngineCommandPatterns(adapter::xboard_command_pattern);
    SendStartCommands(commands);
    ScanBareWords(argc, argv);
    SetCompletionRows(CommandCompletion);
    CatchConsoleInterrupt();
    StartLineEditor();

    for (;;) {
        if (FlagSet(QuitRequested)) {
            StopLineEditor();
            EndProcess(0);
        }
        // Quiet book making shows no prompt: none is waited for, and the
        // loop blocks until the adapter's compile ends the process.
        if (commands.quiet_book)
            PromptWanted = false;
        else
            PrintPrompt();
        HandleUserLine();
        if (FlagSet(EngineToMove) && !(FrontFlags & (ForceMode | PositionRejected))) {
            if (!FlagSet(XboardMode)) {
                HideEditedLine();
                std::printf("Thinking...\n");
            }
            FrontFlags &= ~EngineToMove;
        }
        HandleAdapterLine();
        PollConsole();
        PollAdapter();
        WaitForInput();
    }
}

} // namespace wiring

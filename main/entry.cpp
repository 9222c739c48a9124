// Program entry: the command line, the version, notice and usage texts, and
// the choice between front-end mode and UCI mode.

#include "adapter/book_maker.h"
#include "frontend/commands.h"
#include "frontend/flags.h"
#include "main/front_loop.h"
#include "main/wiring.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <getopt.h>
#include <unistd.h>

namespace {

constexpr int MAX_BOOK_NAME = 128;
// Several -a options compile their files together, named in one line.
constexpr int MAX_BOOK_FILES = 16;

struct OptionSettings {
    int memory = 0;
    char book_file[(MAX_BOOK_NAME + 1) * MAX_BOOK_FILES] = "";
    int book_threads = 1;
    int book_memory = 0;
    bool easy = false;
    bool manual = false;
    bool post = false;
    bool quiet = false;
    bool uci = false;
    bool version = false;
    bool xboard = false;
    bool show_usage = false;
    const char* engine_command = nullptr; // --engine
    const char* engine_dir = nullptr;     // --engine-dir
};

// Long options without a short form.
constexpr int OPTION_ENGINE = 256;
constexpr int OPTION_ENGINE_DIR = 257;

const char* const NOTICE[] = {
    "Copyright (C) 2026 The Quarn Chess developers.",
    "License GPLv3+: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>",
    "This is free software: you are free to change and redistribute it.",
    "There is NO WARRANTY, to the extent permitted by law.",
};

const option LONG_OPTIONS[] = {
    {"memory", required_argument, nullptr, 'M'},
    {"version", no_argument, nullptr, 'v'},
    {"quiet", no_argument, nullptr, 'q'},
    {"silent", no_argument, nullptr, 'q'},
    {"help", no_argument, nullptr, 'h'},
    {"xboard", no_argument, nullptr, 'x'},
    {"post", no_argument, nullptr, 'p'},
    {"easy", no_argument, nullptr, 'e'},
    {"manual", no_argument, nullptr, 'm'},
    {"uci", no_argument, nullptr, 'u'},
    {"addbook", required_argument, nullptr, 'a'},
    {"jobs", required_argument, nullptr, 'j'},
    {"book-memory", required_argument, nullptr, 'B'},
    {"engine", required_argument, nullptr, OPTION_ENGINE},
    {"engine-dir", required_argument, nullptr, OPTION_ENGINE_DIR},
    {nullptr, 0, nullptr, 0},
};

// The whole argument must be a base-10 number that fits the type; an empty
// argument reads as 0.
bool parse_memory(const char* text, int& megabytes) {
    errno = 0;
    char* end = nullptr;
    long value = strtol(text, &end, 10);
    if (errno == ERANGE || *end != '\0' || value > INT_MAX || value < INT_MIN) return false;
    megabytes = static_cast<int>(value);
    return true;
}

// A book-making count: a whole number of 0 or more, else the program ends.
void parse_book_count(const char* text, int& value, const char* what) {
    if (!parse_memory(text, value) || value < 0) {
        printf("%s out of Range or Invalid\n", what);
        exit(1);
    }
}

void scan_options(int argc, char** argv, OptionSettings& settings) {
    int c;
    int book_files = 0;
    while ((c = getopt_long(argc, argv, "qehmpvxM:ua:j:", LONG_OPTIONS, nullptr)) != -1) {
        switch (c) {
        case 'M':
            if (!parse_memory(optarg, settings.memory)) {
                printf("Memory out of Range or Invalid\n");
                exit(1);
            }
            break;
        case 'a':
            if (strlen(optarg) > static_cast<size_t>(MAX_BOOK_NAME)) {
                printf("File name is too long (max = %d)\n", MAX_BOOK_NAME);
                exit(1);
            }
            if (book_files == MAX_BOOK_FILES) {
                printf("Too many book files (max = %d)\n", MAX_BOOK_FILES);
                exit(1);
            }
            if (book_files++ > 0) strcat(settings.book_file, " ");
            strcat(settings.book_file, optarg);
            break;
        case OPTION_ENGINE: settings.engine_command = optarg; break;
        case OPTION_ENGINE_DIR: settings.engine_dir = optarg; break;
        case 'j': parse_book_count(optarg, settings.book_threads, "Threads"); break;
        case 'B': parse_book_count(optarg, settings.book_memory, "Memory"); break;
        case 'e': settings.easy = true; break;
        case 'm': settings.manual = true; break;
        case 'p': settings.post = true; break;
        case 'q': settings.quiet = true; break;
        case 'u': settings.uci = true; break;
        case 'v': settings.version = true; break;
        case 'x': settings.xboard = true; break;
        case 'h':
        case '?': settings.show_usage = true; break;
        default:
            printf("Option Processing Failed\n");
            fflush(stdout);
            abort();
        }
    }
}

bool has_bare_word(int argc, char** argv, const char* word) {
    for (int i = 0; i < argc; i++)
        if (strcmp(argv[i], word) == 0) return true;
    return false;
}

// A closed standard descriptor would be taken by the first pipe created, and
// the program would then read or write its own channel. Each closed one is
// opened on the null device: no input then reads as end of input.
void open_standard_descriptors() {
    for (int fd = 0; fd <= 2; fd++) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free descriptor is fd itself, as those below it are open.
        int opened = open("/dev/null", O_RDWR);
        if (opened != fd) _exit(1);
    }
}

} // namespace

int main(int argc, char** argv) {
    open_standard_descriptors();
    frontend::SetProgramName(argv[0]);
    OptionSettings settings;
    scan_options(argc, argv, settings);

    srand(static_cast<unsigned>(time(nullptr)));
    using namespace frontend;
    FrontFlags = 0;
    ResetLogStream();
    if (has_bare_word(argc, argv, "xboard")) FrontFlags |= XboardMode;
    if (settings.xboard) FrontFlags |= XboardMode;
    if (settings.uci) FrontFlags |= UciRelay;
    if (settings.manual) FrontFlags |= ForceMode;

    // Book making told to be quiet prints what it makes and nothing else.
    const bool quiet_book = settings.quiet && settings.book_file[0] != '\0' && !settings.version &&
                            !settings.show_usage && !settings.uci;
    if (!quiet_book) PrintVersion();
    if (settings.version) return 0;

    if (!settings.quiet && !FlagSet(XboardMode) && !settings.uci)
        for (const char* line : NOTICE)
            printf("%s\n", line);

    if (settings.show_usage) {
        PrintUsage();
        return 1;
    }

    if (FlagSet(UciRelay)) {
        // UCI mode has no adapter: the built-in engine answers the interface.
        if (settings.engine_command != nullptr || settings.engine_dir != nullptr)
            fprintf(stderr, "--engine and --engine-dir do not apply to -u: the built-in engine "
                            "answers in UCI mode\n");
        fflush(stdout);
        wiring::StartUciRelay();
        wiring::RunUciRelay();
    }

    wiring::SetEngineChoice(settings.engine_command, settings.engine_dir);
    wiring::FrontStartCommands commands{};
    commands.book_file = settings.book_file;
    commands.easy = settings.easy;
    commands.memory = settings.memory;
    commands.post = settings.post;
    commands.manual = settings.manual;
    commands.quiet_book = quiet_book;
    adapter::book_make_configure(settings.book_threads, settings.book_memory, !settings.quiet);
    wiring::RunFrontEnd(commands, argc, argv);
}

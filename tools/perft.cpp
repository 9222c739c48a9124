// perft: counts the leaves of the legal move tree of a position with one of
// the program's chess libraries, to check its move generator against known
// counts.
//
//   perft [--lib NAME] --depth N [--fen "FEN"] [--divide] [--chess960]
//
// With --divide, one line "move count" per root move comes first; the total
// is always alone on the last line. --chess960 reads the position and writes
// the moves as that library does in Chess960 mode (castling fields by rook
// file, castling as king takes own rook). Bad arguments or a bad FEN give a
// non-zero exit status.
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Each row runs the count with one library's own board, generator and move
// text, printing as described above; it answers the process exit status.
using PerftRunner = int (*)(const char* fen, int depth, bool divide, bool chess960);

int perft_engine(const char* fen, int depth, bool divide, bool chess960);
int perft_adapter(const char* fen, int depth, bool divide, bool chess960);
int perft_frontend(const char* fen, int depth, bool divide, bool chess960);

namespace {

struct PerftLibrary {
    const char* name;
    PerftRunner run;
};

constexpr PerftLibrary LIBRARIES[] = {
    {"engine", perft_engine},
    {"adapter", perft_adapter},
    {"frontend", perft_frontend},
};

constexpr int MAX_DEPTH = 32;
constexpr const char* START_POSITION = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

int usage(const char* problem) {
    std::fprintf(stderr, "perft: %s\n", problem);
    std::fprintf(stderr,
                 "usage: perft [--lib NAME] --depth N [--fen \"FEN\"] [--divide] [--chess960]\n");
    std::fprintf(stderr, "libraries:");
    for (const PerftLibrary& row : LIBRARIES)
        std::fprintf(stderr, " %s", row.name);
    std::fprintf(stderr, "\n");
    return 2;
}

bool parse_depth(const char* text, int& depth) {
    if (text == nullptr || *text == '\0') return false;
    int value = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') return false;
        value = value * 10 + (*c - '0');
        if (value > MAX_DEPTH) return false;
    }
    depth = value;
    return true;
}

} // namespace

int main(int argc, char** argv) {
    const char* library = "engine";
    const char* fen = START_POSITION;
    int depth = -1;
    bool divide = false;
    bool chess960 = false;

    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        const bool has_value = i + 1 < argc;
        if (std::strcmp(arg, "--divide") == 0) {
            divide = true;
        } else if (std::strcmp(arg, "--chess960") == 0) {
            chess960 = true;
        } else if (std::strcmp(arg, "--lib") == 0) {
            if (!has_value) return usage("--lib needs a library name");
            library = argv[++i];
        } else if (std::strcmp(arg, "--fen") == 0) {
            if (!has_value) return usage("--fen needs a position");
            fen = argv[++i];
        } else if (std::strcmp(arg, "--depth") == 0) {
            if (!has_value || !parse_depth(argv[++i], depth))
                return usage("--depth needs a number from 0 to 32");
        } else {
            return usage("unknown argument");
        }
    }
    if (depth < 0) return usage("--depth is required");

    for (const PerftLibrary& row : LIBRARIES)
        if (std::strcmp(row.name, library) == 0) return row.run(fen, depth, divide, chess960);
    return usage("unknown library");
}

// Writes distinct random legal games as PGN, for the book-making benchmark:
// each game is a walk of random legal moves from the start, of a random
// length up to a ply limit (shorter when it mates or stalemates), with a
// random result. A game whose move sequence was written already is drawn
// again, so every game of the file is distinct.
//
//   gen-games GAMES [MAX_PLIES [SEED]] > file.pgn    (defaults: 80 plies, seed 1)

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unordered_set>

#include "adapter/board.h"
#include "adapter/game.h"
#include "adapter/move.h"
#include "adapter/movegen.h"
#include "adapter/notation.h"

namespace {

uint64_t next_random(uint64_t& state) {
    // splitmix64: fast, and the same games for the same seed on every system
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

} // namespace

int main(int argc, char** argv) {
    using namespace adapter;
    if (argc < 2) {
        std::fprintf(stderr, "usage: gen-games GAMES [MAX_PLIES [SEED]]\n");
        return 2;
    }
    const long long games = std::atoll(argv[1]);
    const int max_plies = argc > 2 ? std::atoi(argv[2]) : 80;
    uint64_t state = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1;
    if (games < 0 || max_plies < 1 || max_plies > 1000) {
        std::fprintf(stderr, "gen-games: bad arguments\n");
        return 2;
    }
    static const char* const RESULTS[] = {"1-0", "0-1", "1/2-1/2"};
    static char out[1 << 20];
    std::setvbuf(stdout, out, _IOFBF, sizeof out);
    std::unordered_set<uint64_t> seen;
    seen.reserve(size_t(games) * 2);
    AdapterBoard start;
    board_from_fen(start, StartPositionFen);
    char text[16384];
    for (long long written = 0; written < games;) {
        AdapterBoard board;
        board_assign(board, start);
        const int plies = 1 + int(next_random(state) % uint64_t(max_plies));
        uint64_t line = 0x243F6A8885A308D3ull;
        int length = 0;
        for (int ply = 0; ply < plies; ply++) {
            AdapterMoveList list;
            moves_legal(list, board);
            if (list.count == 0) break;
            const AdapterMove move = list.move[next_random(state) % list.count];
            char san[16];
            move_to_san(move, board, san, sizeof san);
            if (ply % 2 == 0) length += std::snprintf(text + length, 16, "%d. ", ply / 2 + 1);
            length += std::snprintf(text + length, 24, "%s ", san);
            line = (line ^ move) * 0x100000001B3ull;
            line ^= line >> 29;
            play_move(board, move);
        }
        if (!seen.insert(line).second) continue;
        const char* result = RESULTS[next_random(state) % 3];
        written++;
        std::printf("[Event \"Random %lld\"]\n[Result \"%s\"]\n\n%s%s\n\n", written, result, text,
                    result);
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}

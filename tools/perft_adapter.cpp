// perft over the adapter's board: legal moves from moves_legal, each played
// on a copy with play_move, move texts from move_to_can.
#include <cinttypes>
#include <cstdint>
#include <cstdio>

#include "adapter/board.h"
#include "adapter/move.h"
#include "adapter/movegen.h"
#include "adapter/notation.h"
#include "adapter/options.h"

namespace {

uint64_t count_leaves(const adapter::AdapterBoard& board, int depth) {
    adapter::AdapterMoveList list;
    adapter::moves_legal(list, board);
    if (depth == 1) return list.count;
    uint64_t total = 0;
    for (int i = 0; i < list.count; ++i) {
        adapter::AdapterBoard child;
        adapter::board_assign(child, board);
        adapter::play_move(child, list.move[i]);
        total += count_leaves(child, depth - 1);
    }
    return total;
}

} // namespace

int perft_adapter(const char* fen, int depth, bool divide, bool chess960) {
    adapter::option_store("Chess960", chess960 ? "true" : "false");
    adapter::AdapterBoard board;
    // The checked reader refuses, rather than ends the process on, what the
    // library cannot hold, so a bad position is a plain failure status here.
    if (!adapter::board_from_fen_checked(board, fen)) {
        std::fprintf(stderr, "perft: bad FEN \"%s\"\n", fen);
        return 1;
    }

    uint64_t total = 0;
    if (depth == 0) {
        total = 1;
    } else if (!divide) {
        total = count_leaves(board, depth);
    } else {
        adapter::AdapterMoveList list;
        adapter::moves_legal(list, board);
        for (int i = 0; i < list.count; ++i) {
            adapter::AdapterBoard child;
            adapter::board_assign(child, board);
            adapter::play_move(child, list.move[i]);
            const uint64_t count = depth > 1 ? count_leaves(child, depth - 1) : 1;
            char text[8];
            if (!adapter::move_to_can(list.move[i], board, text, sizeof text)) text[0] = '\0';
            std::printf("%s %" PRIu64 "\n", text, count);
            total += count;
        }
    }
    std::printf("%" PRIu64 "\n", total);
    return 0;
}

// perft over the engine's board: legal moves from gen_legal_move_list, moves
// applied with make_move/unmake_move, move texts from move_to_text.
#include <cinttypes>
#include <cstdio>

#include "engine/attacks.h"
#include "engine/board.h"
#include "engine/make_move.h"
#include "engine/movegen.h"

namespace {

// Counts the move sequences of a given length by walking the tree depth first on one shared board.
// Each move is made, its subtree counted, and the move unmade before the next, so the recursion
// needs no board copies. The engine's tables are filled before the position is read and counted.
engine::EngineBoard board;

uint64_t count_leaves(int depth) {
    engine::MoveList list;
    engine::gen_legal_move_list(list, board);
    // The last ply is counted without being played: 20 legal moves return 20 at once. Depth must
    // be at least 1 on entry.
    if (depth == 1) return static_cast<uint64_t>(list.count);
    uint64_t total = 0;
    for (int i = 0; i < list.count; ++i) {
        engine::UndoRecord undo;
        engine::make_move(board, list.moves[i], undo);
        total += count_leaves(depth - 1);
        engine::unmake_move(board, list.moves[i], undo);
    }
    return total;
}

} // namespace

int perft_engine(const char* fen, int depth, bool divide, bool chess960) {
    engine::init_square_tables();
    engine::init_piece_tables();
    engine::init_distance_table();
    engine::init_attack_tables();
    engine::init_castle_key_combos();
    engine::board_from_fen(board, fen, chess960); // a bad FEN ends the process with status 1

    uint64_t total = 0;
    if (depth == 0) {
        total = 1;
    } else if (!divide) {
        total = count_leaves(depth);
    } else {
        engine::MoveList list;
        engine::gen_legal_move_list(list, board);
        for (int i = 0; i < list.count; ++i) {
            engine::UndoRecord undo;
            engine::make_move(board, list.moves[i], undo);
            // At depth 1 the move just made is itself the single leaf; passing 0 down would miss
            // the recursion's stop.
            const uint64_t count = depth > 1 ? count_leaves(depth - 1) : 1;
            engine::unmake_move(board, list.moves[i], undo);
            char text[8];
            // The text is built after the unmake, so board is again the position the move starts
            // from.
            engine::move_to_text(list.moves[i], board, text, sizeof text);
            std::printf("%s %" PRIu64 "\n", text, count);
            total += count;
        }
    }
    std::printf("%" PRIu64 "\n", total);
    return 0;
}

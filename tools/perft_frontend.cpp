// perft over the front end's board: the ply's list from GenerateMoves with
// RemoveIllegalMoves, each move applied and retracted on the one FrontBoard,
// move texts from CoordinateText.
#include <cinttypes>
#include <cstdint>
#include <cstdio>

#include "frontend/board.h"
#include "frontend/move_input.h"

namespace {

// The legal list of ply; false when it may have been cut short at the end
// of the move stack, so that no count is ever built on a partial list.
bool legal_list(int ply) {
    frontend::PlyStart[ply + 1] = frontend::PlyStart[ply];
    frontend::GenerateMoves(ply);
    if (frontend::PlyStart[ply + 1] >= frontend::MOVE_STACK_SLOTS) return false;
    frontend::RemoveIllegalMoves(ply);
    return true;
}

bool count_leaves(int depth, int ply, uint64_t& total) {
    if (!legal_list(ply)) return false;
    if (depth == 1) {
        total += static_cast<uint64_t>(frontend::PlyStart[ply + 1] - frontend::PlyStart[ply]);
        return true;
    }
    for (int i = frontend::PlyStart[ply]; i < frontend::PlyStart[ply + 1]; ++i) {
        frontend::FrontMove move = frontend::MoveStack[i];
        const int side = frontend::Board.sideToMove;
        if (!frontend::ApplyMove(side, move)) return false;
        const bool ok = count_leaves(depth - 1, ply + 1, total);
        frontend::RetractMove(1 - side, move);
        if (!ok) return false;
    }
    return true;
}

// Coordinate text with a lower-case promotion letter, as the other rows print.
void lower_promotion(char* text) {
    for (char* c = text; *c; ++c)
        if (*c >= 'A' && *c <= 'Z') *c = static_cast<char>(*c - 'A' + 'a');
}

int too_deep() {
    std::fprintf(stderr, "perft: the front end's move stack cannot hold a tree this deep\n");
    return 1;
}

} // namespace

int perft_frontend(const char* fen, int depth, bool divide, bool chess960) {
    frontend::InitFrontTables();
    frontend::SetFrontChess960(chess960);
    if (!frontend::SetFrontBoardFromFen(fen)) {
        std::fprintf(stderr, "perft: bad FEN \"%s\"\n", fen);
        return 1;
    }
    // One list level per ply; the game history bounds the depth as well.
    if (depth > frontend::PLY_LEVELS - 2 || depth > frontend::MAX_HISTORY) return too_deep();

    uint64_t total = 0;
    if (depth == 0) {
        total = 1;
    } else if (!divide) {
        if (!count_leaves(depth, 1, total)) return too_deep();
    } else {
        if (!legal_list(1)) return too_deep();
        for (int i = frontend::PlyStart[1]; i < frontend::PlyStart[2]; ++i) {
            frontend::FrontMove move = frontend::MoveStack[i];
            char text[8];
            std::snprintf(text, sizeof text, "%s", frontend::CoordinateText(move));
            lower_promotion(text);
            const int side = frontend::Board.sideToMove;
            if (!frontend::ApplyMove(side, move)) return too_deep();
            uint64_t count = 0;
            const bool ok = depth > 1 ? count_leaves(depth - 1, 2, count) : (count = 1, true);
            frontend::RetractMove(1 - side, move);
            if (!ok) return too_deep();
            std::printf("%s %" PRIu64 "\n", text, count);
            total += count;
        }
    }
    std::printf("%" PRIu64 "\n", total);
    return 0;
}

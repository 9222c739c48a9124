// The adapter's move and position text on arbitrary input: the first line is
// a FEN for the checked reader ("setboard"), the lines after it are moves
// in SAN or coordinates, played when legal, and the last one is also read
// as a line of coordinate moves. Every legal move's SAN and coordinate texts
// must read back as that move, and every FEN written must read back alike.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "adapter/board.h"
#include "adapter/move.h"
#include "adapter/movegen.h"
#include "adapter/notation.h"
#include "adapter/options.h"
#include "adapter/shutdown.h"
#include "fuzz/fuzz_support.h"

using namespace adapter;

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

constexpr const char* START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

void check_board(const AdapterBoard& board, bool chess960) {
    char fen[256];
    check(fen_of_board(board, fen, sizeof fen));
    AdapterBoard again;
    check(board_from_fen_checked(again, fen));
    char fen_again[256];
    check(fen_of_board(again, fen_again, sizeof fen_again));
    check(std::strcmp(fen, fen_again) == 0);
    check(position_key(again) == position_key(board));

    AdapterMoveList list;
    moves_legal(list, board);
    for (int i = 0; i < list.count; i++) {
        const AdapterMove move = list.move[i];
        char san[16];
        check(move_to_san(move, board, san, sizeof san));
        check(san_to_move(san, board) == move);
        char can[16];
        check(move_to_can(move, board, can, sizeof can));
        if (!chess960) check(can_to_move(can, board) == move);
    }
}

struct Input {
    std::vector<std::string> lines;
};

void run(void* context) {
    const std::vector<std::string>& lines = static_cast<Input*>(context)->lines;
    options_defaults();
    const bool chess960 = !lines.empty() && lines[0].size() > 0 && (lines[0][0] & 1) != 0;
    const bool promote = !lines.empty() && lines[0].size() > 0 && (lines[0][0] & 2) != 0;
    option_store("Chess960", chess960 ? "true" : "false");
    option_store("PromoteWorkAround", promote ? "true" : "false");

    AdapterBoard board;
    const std::string fen = lines.empty() ? "" : lines[0].substr(lines[0].empty() ? 0 : 1);
    if (!board_from_fen_checked(board, fen.c_str())) board_from_fen(board, START);
    check_board(board, chess960);

    for (std::size_t i = 1; i < lines.size(); i++) {
        const char* text = lines[i].c_str();
        AdapterMove move = san_to_move(text, board);
        AdapterMove coordinate = can_to_move(text, board);
        if (move == NO_MOVE) move = coordinate;
        if (move == NO_MOVE || !move_legal(move, board)) continue;
        play_move(board, move);
        check_board(board, chess960);
    }
    if (lines.size() > 1) {
        AdapterMove line[64];
        text_to_line(line, board, lines.back().c_str(), 64);
        char text[2048];
        line_to_text(line, board, text, sizeof text);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::silence_streams();
    fuzz_exit_hook = fuzz::jump_out;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size > 8192) return 0;
    Input input{fuzz::input_lines(data, size)};
    fuzz::run_guarded(run, &input);
    return 0;
}

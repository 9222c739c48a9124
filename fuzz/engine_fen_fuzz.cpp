// The engine's FEN reader on arbitrary text. A malformed FEN or an illegal
// position ends the engine by design; the exit handler brings the harness
// back instead. A position that is read must write back as the same FEN,
// read again unchanged, and survive make/unmake of each of its legal moves.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/board.h"
#include "engine/make_move.h"
#include "engine/movegen.h"
#include "engine/options.h"
#include "engine/uci_loop.h"
#include "engine/util.h"
#include "fuzz/fuzz_support.h"

using namespace engine;

namespace {

EngineBoard board;
EngineBoard again;

struct Input {
    std::string fen;
    std::string moves;
};

void read_fen(void* context) {
    board_from_fen(board, static_cast<Input*>(context)->fen.c_str());
}

void read_again(void* context) {
    board_from_fen(again, static_cast<const char*>(context));
}

void check(bool condition) {
    if (!condition) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::silence_streams();
    set_exit_handler(fuzz::jump_out);
    engine_build_tables();
    option_set_value("OwnBook", "false");
    engine_first_init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    // The first line is the FEN, the second a list of coordinate moves.
    std::vector<std::string> lines = fuzz::input_lines(data, size);
    Input input;
    if (!lines.empty()) input.fen = lines[0];
    if (lines.size() > 1) input.moves = lines[1];
    if (!fuzz::run_guarded(read_fen, &input)) return 0;

    char fen[128];
    check(board_to_fen(board, fen, sizeof fen));
    check(fuzz::run_guarded(read_again, fen));
    char fen_again[128];
    check(board_to_fen(again, fen_again, sizeof fen_again));
    check(std::strcmp(fen, fen_again) == 0);
    check(again.hash_key == board.hash_key);

    MoveList list;
    gen_legal_move_list(list, board);
    for (int i = 0; i < list.count; i++) {
        const uint16_t move = list.moves[i];
        const uint64_t key = board.hash_key;
        UndoRecord undo;
        make_move(board, move, undo);
        check(position_is_legal(board));
        unmake_move(board, move, undo);
        check(board.hash_key == key);
        char text[8];
        check(move_to_text(move, board, text, sizeof text));
        check(move_from_text(text, board) == move);
    }

    // Typed moves: read, and played when legal.
    char* save = nullptr;
    std::string words = input.moves;
    for (char* word = strtok_r(words.data(), " ", &save); word != nullptr;
         word = strtok_r(nullptr, " ", &save)) {
        const uint16_t move = move_from_text(word, board);
        if (move == MOVE_NONE || !move_is_legal(move, board)) break;
        UndoRecord undo;
        make_move(board, move, undo);
        check(position_is_legal(board));
    }
    return 0;
}

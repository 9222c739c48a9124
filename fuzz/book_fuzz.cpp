// Opening-book lookup on a book file of arbitrary bytes, in both readers:
// the adapter's (pick, list, learn) and the engine's own book, each asked
// about the start position and every position one move after it. Entries
// whose moves are not legal there, unsorted keys and a trailing partial
// record must all be harmless.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "adapter/board.h"
#include "adapter/book.h"
#include "adapter/move.h"
#include "adapter/movegen.h"
#include "adapter/notation.h"
#include "adapter/options.h"
#include "adapter/shutdown.h"
#include "engine/board.h"
#include "engine/make_move.h"
#include "engine/movegen.h"
#include "engine/options.h"
#include "engine/own_book.h"
#include "engine/uci_loop.h"
#include "engine/util.h"
#include "fuzz/fuzz_support.h"

namespace {

constexpr const char* START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

std::string book_path;
// Takes the text book_list prints; opened once and kept for the whole process.
FILE* null_stream = nullptr;

// Puts one position through the different lookups. The book must already be open; results are
// recorded only when learn is set, since that changes the book.
void adapter_lookups(const adapter::AdapterBoard& board, bool learn) {
    adapter::book_pick(board, false, false);
    adapter::book_pick(board, true, false);
    adapter::book_pick(board, false, true);
    adapter::book_has_position(board);
    adapter::book_list(board, null_stream);
    if (!learn) return;
    adapter::AdapterMoveList list;
    adapter::moves_legal(list, board);
    // At most four moves are recorded, with results -1, 0, 1 and -1 for i = 0 to 3, so each
    // outcome occurs once there are three legal moves.
    for (int i = 0; i < list.count && i < 4; i++)
        adapter::book_record_result(board, list.move[i], i % 3 - 1);
    adapter::book_flush();
}

// The context serves only as a flag: null opens the book without learning, any other pointer with
// it, and what it points to is not read.
void adapter_book(void* context) {
    const bool learn = context != nullptr;
    adapter::book_open(book_path.c_str(), learn);
    adapter::AdapterBoard start;
    adapter::board_from_fen(start, START);
    adapter_lookups(start, learn);
    adapter::AdapterMoveList list;
    adapter::moves_legal(list, start);
    for (int i = 0; i < list.count; i++) {
        // A fresh copy for each move keeps start as the position the list was made for.
        adapter::AdapterBoard after;
        adapter::board_assign(after, start);
        adapter::play_move(after, list.move[i]);
        adapter_lookups(after, learn);
    }
}

// Having no book move is an acceptable answer; a move that is not legal on this board stops the
// fuzzer.
void check_engine_move(uint16_t move, engine::EngineBoard& board) {
    if (move != engine::MOVE_NONE && !engine::move_is_legal(move, board)) __builtin_trap();
}

void engine_book(void*) {
    engine::book_open(book_path.c_str());
    engine::EngineBoard start;
    engine::board_from_fen(start, engine::START_FEN);
    check_engine_move(engine::book_choose_move(start), start);
    engine::MoveList list;
    engine::gen_legal_move_list(list, start);
    for (int i = 0; i < list.count; i++) {
        // Here the moves are played on start itself, so each must be taken back before the next
        // one from the list is made.
        engine::UndoRecord undo;
        engine::make_move(start, list.moves[i], undo);
        check_engine_move(engine::book_choose_move(start), start);
        engine::unmake_move(start, list.moves[i], undo);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::silence_streams();
    // Adapter and engine have separate exit hooks; both must lead back to run_guarded.
    adapter::fuzz_exit_hook = fuzz::jump_out;
    engine::set_exit_handler(fuzz::jump_out);
    adapter::options_defaults();
    engine::engine_build_tables();
    engine::option_set_value("OwnBook", "false");
    engine::option_set_value("Hash", "4");
    engine::engine_first_init();
    book_path = fuzz::scratch_path("book.bin");
    null_stream = std::fopen("/dev/null", "w");
    if (null_stream == nullptr) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size > 65536) return 0;
    if (!fuzz::write_file(book_path, data, size)) std::abort();
    fuzz::run_guarded(adapter_book, nullptr);
    // Learning rewrites the file: once more from the same bytes, read-write.
    fuzz::run_guarded(adapter_book, &book_path);
    adapter::book_reset();
    // The learning run may have changed the file, so the engine is given the input bytes afresh.
    if (!fuzz::write_file(book_path, data, size)) std::abort();
    fuzz::run_guarded(engine_book, nullptr);
    engine::book_reset();
    return 0;
}

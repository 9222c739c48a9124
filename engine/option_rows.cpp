// The rows of the option table, in the order of the answer to "uci", with
// the effects that do not wait for the next read of a value. The search
// options, "Threads", "MultiPV" and the strength are read at the start of
// every search, "Ponder" at every "go", the five weights once at the first
// initialisation; "UCI_Chess960" whenever a position is set up, and it sets
// the castling notation of the game board at once.
#include <algorithm>
#include <thread>

#include "engine/board.h"
#include "engine/hash_table.h"
#include "engine/options.h"
#include "engine/own_book.h"
#include "engine/strength.h"
#include "engine/uci_loop.h"

namespace engine {
namespace {

constexpr const char* NULL_CHOICES[] = {"Always", "Fail High", "Never", nullptr};
constexpr const char* VERIFY_CHOICES[] = {"Always", "Endgame", "Never", nullptr};

// The table is allocated at the first initialisation; later it is sized again
// (which also empties it).
void resize_hash(const EngineOption&) {
    if (!initialised) return;
    table_release();
    table_allocate();
}

// The book is opened at the first initialisation; a later change of either
// option opens the book now named (or none).
void reopen_book(const EngineOption&) {
    if (!initialised) return;
    book_reset();
    if (option_check(OPTION_OWN_BOOK)) book_open(option_string(OPTION_BOOK_FILE));
}

void clear_hash(const EngineOption&) {
    if (initialised) table_clear();
}

// The variant changes only how castling is written and read: the position
// keeps its castling squares until the next one is set up.
void set_castling_notation(const EngineOption&) {
    game_board.chess960 = option_check(OPTION_CHESS960);
}

int thread_limit() {
    return std::max(64, int(std::thread::hardware_concurrency()));
}

constexpr EngineOption check(OptionId id, const char* name, const char* default_value,
                             void (*apply)(const EngineOption&) = nullptr) {
    return {id,      name,  OPTION_CHECK, default_value, 0,       0,
            nullptr, false, nullptr,      apply,         nullptr, 0};
}

constexpr EngineOption spin(OptionId id, const char* name, const char* default_value, int min,
                            int max, void (*apply)(const EngineOption&) = nullptr) {
    return {id,      name,  OPTION_SPIN, default_value, min,     max,
            nullptr, false, nullptr,     apply,         nullptr, 0};
}

constexpr EngineOption combo(OptionId id, const char* name, const char* default_value,
                             const char* const* choices) {
    return {id,      name,  OPTION_COMBO, default_value, 0,       0,
            nullptr, false, choices,      nullptr,       nullptr, 0};
}

constexpr EngineOption string(OptionId id, const char* name, const char* default_value,
                              void (*apply)(const EngineOption&) = nullptr) {
    return {id,      name,  OPTION_STRING, default_value, 0,       0,
            nullptr, false, nullptr,       apply,         nullptr, 0};
}

constexpr EngineOption button(OptionId id, const char* name, void (*apply)(const EngineOption&)) {
    return {id, name, OPTION_BUTTON, nullptr, 0, 0, nullptr, false, nullptr, apply, nullptr, 0};
}

// "Hash" below its minimum keeps the default size, as it always has.
constexpr EngineOption hash_row() {
    EngineOption row = spin(OPTION_HASH, "Hash", "16", 4, 1024, resize_hash);
    row.below_min_is_default = true;
    return row;
}

constexpr EngineOption threads_row() {
    EngineOption row = spin(OPTION_THREADS, "Threads", "1", 1, 64);
    row.dynamic_max = thread_limit;
    return row;
}

} // namespace

EngineOption option_table[OPTION_COUNT] = {
    hash_row(),
    check(OPTION_PONDER, "Ponder", "false"),
    check(OPTION_OWN_BOOK, "OwnBook", "true", reopen_book),
    string(OPTION_BOOK_FILE, "BookFile", "book_small.bin", reopen_book),
    combo(OPTION_NULL_PRUNING, "NullMove Pruning", "Fail High", NULL_CHOICES),
    spin(OPTION_NULL_REDUCTION, "NullMove Reduction", "3", 1, 3),
    combo(OPTION_VERIFY_SEARCH, "Verification Search", "Endgame", VERIFY_CHOICES),
    spin(OPTION_VERIFY_REDUCTION, "Verification Reduction", "5", 1, 6),
    check(OPTION_HISTORY_PRUNING, "History Pruning", "true"),
    spin(OPTION_HISTORY_THRESHOLD, "History Threshold", "60", 0, 100),
    check(OPTION_FUTILITY_PRUNING, "Futility Pruning", "false"),
    spin(OPTION_FUTILITY_MARGIN, "Futility Margin", "100", 0, 500),
    check(OPTION_DELTA_PRUNING, "Delta Pruning", "false"),
    spin(OPTION_DELTA_MARGIN, "Delta Margin", "50", 0, 500),
    spin(OPTION_CHECK_PLIES, "Quiescence Check Plies", "1", 0, 2),
    spin(OPTION_MATERIAL, "Material", "100", 0, 400),
    spin(OPTION_PIECE_ACTIVITY, "Piece Activity", "100", 0, 400),
    spin(OPTION_KING_SAFETY, "King Safety", "100", 0, 400),
    spin(OPTION_PAWN_STRUCTURE, "Pawn Structure", "100", 0, 400),
    spin(OPTION_PASSED_PAWNS, "Passed Pawns", "100", 0, 400),
    threads_row(),
    button(OPTION_CLEAR_HASH, "Clear Hash", clear_hash),
    spin(OPTION_MULTI_PV, "MultiPV", "1", 1, 256),
    check(OPTION_LIMIT_STRENGTH, "UCI_LimitStrength", "false"),
    spin(OPTION_ELO, "UCI_Elo", "1350", STRENGTH_ELO_MIN, STRENGTH_ELO_MAX),
    check(OPTION_CHESS960, "UCI_Chess960", "false", set_castling_notation),
    check(OPTION_ANALYSE_MODE, "UCI_AnalyseMode", "false"),
};

} // namespace engine

// Book making: PGN games in, a sorted opening book out. Every failure is
// returned up to book_make, which reports it; the running program goes on.

#include "adapter/book_maker.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "adapter/board.h"
#include "adapter/book.h"
#include "adapter/game.h"
#include "adapter/log.h"
#include "adapter/move.h"
#include "adapter/movegen.h"
#include "adapter/notation.h"
#include "adapter/pgn_reader.h"
#include "platform/safe_file.h"

namespace adapter {

namespace {

// The settings of a run; "book add" gives only the PGN file.
struct BookSettings {
    int max_ply;      // moves of a game counted
    int min_game;     // entries seen in fewer games are dropped
    double min_score; // entries with a smaller share of points are dropped
};

constexpr BookSettings SETTINGS = {1024, 3, 0.0};

// A count beyond this halves its position's counts.
constexpr int COUNT_LIMIT = 16383;

// A standard start given as a "FEN" tag is no set-up: placement, side,
// castling and en passant match.
constexpr const char* START_FIELDS = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";

struct CountEntry {
    uint64_t key;
    uint16_t move;
    uint16_t n;      // games with this move in this position
    uint16_t points; // 2 per win, 1 per draw for the side that moved
    uint8_t colour;  // side to move
};

static_assert(sizeof(CountEntry) == 16, "count entries are as large as book entries");

struct BookTable {
    CountEntry* entry;
    int32_t* index; // entry numbers, -1 for an empty slot
    int64_t count;
    int64_t capacity;
    uint64_t mask; // slots - 1
};

void table_free(BookTable& table) {
    std::free(table.entry);
    std::free(table.index);
    table.entry = nullptr;
    table.index = nullptr;
    table.count = 0;
    table.capacity = 0;
}

void index_insert(BookTable& table, int64_t number) {
    uint64_t slot = uint32_t(table.entry[number].key) & table.mask;
    while (table.index[slot] >= 0)
        slot = (slot + 1) & table.mask;
    table.index[slot] = int32_t(number);
}

// Capacity and index of `capacity` entries, all entries re-indexed. The old
// index goes first: it is rebuilt from the entries anyway, and the new one
// is then the only one in memory.
bool table_resize(BookTable& table, int64_t capacity, PgnFailure& failure) {
    if (capacity > INT32_MAX / 2) return pgn_fail(failure, "book_insert(): too many entries\n");
    CountEntry* entries =
        static_cast<CountEntry*>(std::realloc(table.entry, size_t(capacity) * sizeof(CountEntry)));
    if (entries == nullptr)
        return pgn_fail(failure, "my_realloc(): realloc(): %s\n", std::strerror(errno));
    table.entry = entries;
    std::free(table.index);
    const size_t slots = size_t(capacity) * 2;
    table.index = static_cast<int32_t*>(std::malloc(slots * sizeof(int32_t)));
    if (table.index == nullptr)
        return pgn_fail(failure, "my_malloc(): malloc(): %s\n", std::strerror(errno));
    std::memset(table.index, 0xFF, slots * sizeof(int32_t)); // every slot -1
    table.capacity = capacity;
    table.mask = slots - 1;
    for (int64_t i = 0; i < table.count; i++)
        index_insert(table, i);
    return true;
}

void halve_position(BookTable& table, uint64_t key) {
    for (uint64_t slot = uint32_t(key) & table.mask; table.index[slot] >= 0;
         slot = (slot + 1) & table.mask) {
        CountEntry& e = table.entry[table.index[slot]];
        if (e.key != key) continue;
        e.n = uint16_t((e.n + 1) / 2);
        e.points = uint16_t((e.points + 1) / 2);
    }
}

// Counts one game's move in a position; r is the game's result for the side
// to move (+1, 0, -1).
bool count_move(BookTable& table, uint64_t key, AdapterMove move, int colour, int r,
                PgnFailure& failure) {
    uint64_t slot = uint32_t(key) & table.mask;
    for (int32_t number; (number = table.index[slot]) >= 0; slot = (slot + 1) & table.mask) {
        CountEntry& e = table.entry[number];
        if (e.key != key || e.move != move) continue;
        e.n = uint16_t(e.n + 1);
        e.points = uint16_t(e.points + (r + 1));
        if (e.n > COUNT_LIMIT) halve_position(table, key);
        return true;
    }
    if (table.count == table.capacity) {
        const int64_t capacity = table.capacity * 2;
        const double bytes = double(capacity) * double(sizeof(CountEntry) + 2 * sizeof(int32_t));
        if (bytes > 1048575.0) std::printf("allocating %gMB ...\n", bytes / 1048576.0);
        if (!table_resize(table, capacity, failure)) return false;
        slot = uint32_t(key) & table.mask;
        while (table.index[slot] >= 0)
            slot = (slot + 1) & table.mask;
    }
    const int64_t number = table.count++;
    table.entry[number] = CountEntry{key, move, 1, uint16_t(r + 1), uint8_t(colour)};
    table.index[slot] = int32_t(number);
    return true;
}

// The index slot of a position is fetched while its move is still being
// read and checked, and the entry it names once the move text is in: both
// are far apart in a large table, and waiting for them was most of the time.
void prefetch_slot(const BookTable& table, uint64_t key) {
    __builtin_prefetch(&table.index[uint32_t(key) & table.mask]);
}

void prefetch_entry(const BookTable& table, uint64_t key) {
    const int32_t number = table.index[uint32_t(key) & table.mask];
    if (number >= 0) __builtin_prefetch(&table.entry[number]);
}

bool is_setup_game(const PgnReader& reader) {
    if (reader.fen[0] == '\0') return false;
    return std::strncmp(reader.fen, START_FIELDS, std::strlen(START_FIELDS)) != 0 ||
           (reader.fen[std::strlen(START_FIELDS)] != ' ' &&
            reader.fen[std::strlen(START_FIELDS)] != '\0');
}

int result_for_white(const char* result) {
    if (std::strcmp(result, "1-0") == 0) return +1;
    if (std::strcmp(result, "0-1") == 0) return -1;
    return 0; // draws and unknown results count as draws
}

// Reads one game's moves, counting them; a set-up game is read through.
bool insert_game(PgnReader& reader, BookTable& table, const AdapterBoard& start, bool count,
                 PgnFailure& failure) {
    AdapterBoard board;
    board_assign(board, start);
    int r = result_for_white(reader.result);
    char text[PGN_STRING_SIZE];
    if (count) prefetch_slot(table, board.key);
    for (int ply = 0;; ply++) {
        const int step = pgn_next_move(reader, text, sizeof text);
        if (step == PGN_ERROR) return pgn_fail(failure, "%s", reader.error);
        if (step == PGN_END) return true;
        if (!count || ply >= SETTINGS.max_ply) continue;
        prefetch_entry(table, board.key);
        const AdapterMove move = san_to_move(text, board);
        if (move == NO_MOVE || !move_legal(move, board)) {
            return pgn_fail(failure, "book_insert(): illegal move \"%s\" at line %d, column %d\n",
                            text, reader.move_line, reader.move_column);
        }
        if (!count_move(table, board.key, move, board.turn, r, failure)) return false;
        play_move(board, move);
        prefetch_slot(table, board.key);
        r = -r;
    }
}

bool book_insert(BookTable& table, const char* pgn_path, PgnFailure& failure) {
    // The reader holds its own file buffer: too large for the thread's stack.
    PgnReader* reader = static_cast<PgnReader*>(std::malloc(sizeof(PgnReader)));
    if (reader == nullptr)
        return pgn_fail(failure, "my_malloc(): malloc(): %s\n", std::strerror(errno));
    if (!pgn_open(*reader, pgn_path)) {
        pgn_fail(failure, "%s", reader->error);
        std::free(reader);
        return false;
    }
    AdapterBoard start;
    board_from_fen(start, StartPositionFen);
    int games = 0;
    int skipped = 0;
    bool ok = true;
    for (;;) {
        const int step = pgn_next_game(*reader);
        if (step == PGN_ERROR) {
            ok = pgn_fail(failure, "%s", reader->error);
            break;
        }
        if (step == PGN_END) break;
        const bool setup = is_setup_game(*reader);
        if (!insert_game(*reader, table, start, !setup, failure)) {
            ok = false;
            break;
        }
        if (setup) {
            skipped++;
            continue;
        }
        games++;
        if (games % 10000 == 0) std::printf("%d games ...\n", games);
    }
    pgn_finish(*reader);
    std::free(reader);
    if (!ok) return false;
    std::printf("%d game%s.\n", games, games < 2 ? "" : "s");
    if (skipped > 0)
        std::printf("%d game%s with a set-up position skipped.\n", skipped, skipped < 2 ? "" : "s");
    std::printf("%lld entries.\n", static_cast<long long>(table.count));
    return true;
}

bool keep_entry(const CountEntry& e) {
    return e.n >= SETTINGS.min_game && e.points != 0 &&
           !(SETTINGS.min_score > 0.5 * double(e.points) / double(e.n));
}

// Key ascending, points descending; the move last makes the order total, so
// the book does not depend on the sort routine.
bool entry_before(const CountEntry& a, const CountEntry& b) {
    if (a.key != b.key) return a.key < b.key;
    if (a.points != b.points) return a.points > b.points;
    return a.move < b.move;
}

// Writes the entries to a new file beside book_path and renames it over
// book_path once it is complete, synced and closed.
bool book_save(const BookTable& table, const char* book_path, PgnFailure& failure) {
    platform::SafeFile file;
    if (!platform::safe_file_open(file, book_path)) {
        return pgn_fail(failure, "book_save(): can't open file \"%s\" for writing: %s\n", book_path,
                        std::strerror(file.error));
    }
    static unsigned char buffer[BOOK_ENTRY_SIZE * 4096];
    size_t used = 0;
    bool ok = true;
    for (int64_t i = 0; i < table.count && ok; i++) {
        const CountEntry& e = table.entry[i];
        book_entry_encode(BookEntry{e.key, e.move, e.points, 0, 0}, buffer + used);
        used += BOOK_ENTRY_SIZE;
        if (used == sizeof buffer) {
            ok = platform::safe_file_write(file, buffer, used);
            used = 0;
        }
    }
    if (ok) ok = platform::safe_file_write(file, buffer, used);
    if (ok && platform::safe_file_commit(file)) return true;
    return pgn_fail(failure, "book_save(): %s(): %s\n", platform::safe_file_call(file.failed_step),
                    std::strerror(file.error));
}

bool compile(BookTable& table, const char* pgn_path, const char* book_path, PgnFailure& failure) {
    platform::safe_file_remove_stale(book_path);
    if (!table_resize(table, 1, failure)) return false;

    std::printf("inserting games ...\n");
    if (!book_insert(table, pgn_path, failure)) return false;

    std::printf("filtering entries ...\n");
    int64_t kept = 0;
    for (int64_t i = 0; i < table.count; i++) {
        if (keep_entry(table.entry[i])) table.entry[kept++] = table.entry[i];
    }
    table.count = kept;
    std::printf("%lld entries.\n", static_cast<long long>(kept));
    // An empty book cannot be opened: the old one stays, or none.
    if (kept == 0)
        return pgn_fail(failure, "book_make(): no entries to save, \"%s\" left unchanged\n",
                        book_path);

    std::printf("sorting entries ...\n");
    std::sort(table.entry, table.entry + table.count, entry_before);

    std::printf("saving entries ...\n");
    if (!book_save(table, book_path, failure)) return false;
    std::printf("all done!\n");
    return true;
}

} // namespace

bool book_make(const char* pgn_path, const char* book_path) {
    BookTable table{};
    PgnFailure failure{};
    const bool ok = compile(table, pgn_path, book_path, failure);
    table_free(table);
    if (!ok) {
        std::fputs(failure.message, stderr);
        std::fflush(stderr);
        log_line("%s", failure.message);
    }
    return ok;
}

} // namespace adapter

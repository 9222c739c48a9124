// Book making: PGN games in, a sorted opening book out. Every failure is
// returned up to book_make, which reports it; the running program goes on.

#include "adapter/book_maker.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <queue>
#include <string>
#include <strings.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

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

// The settings of a run; "book add" gives only the PGN files.
struct BookSettings {
    int max_ply;      // moves of a game counted
    int min_game;     // entries seen in fewer games are dropped
    double min_score; // entries with a smaller share of points are dropped
};

constexpr BookSettings SETTINGS = {1024, 3, 0.0};

// A count beyond this halves its position's counts.
constexpr int COUNT_LIMIT = 16383;

// A position whose count of a move reaches this stays in memory. Between two
// spills an unpinned position gains less than this per move, so over all the
// runs it stays within the count limit and is never halved.
constexpr int PIN_COUNT = 64;
constexpr int MAX_RUNS = 250;
static_assert((PIN_COUNT - 1) * (MAX_RUNS + 1) + PIN_COUNT <= COUNT_LIMIT,
              "an unpinned position never reaches the count limit");

constexpr int MAX_THREADS = 64;

// One reader lists this many moves before they are counted: the lists stay
// small, and the counting prefetches along them.
constexpr size_t BATCH_EVENTS = 1 << 20;

// The parts of a file read side by side: a share of the file, within these.
constexpr long long MIN_PART = 4096;
constexpr long long MAX_PART = 4 << 20;

// Memory beside the counting tables: move lists, readers, buffers.
constexpr long long OTHER_MEMORY = 32 << 20;
constexpr long long LIST_MEMORY = 40 << 20; // per thread

// Records per key of a run's sparse index.
constexpr int64_t RUN_SAMPLE = 1024;

// A standard start given as a "FEN" tag is no set-up: placement, side,
// castling and en passant match.
constexpr const char* START_FIELDS = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";

struct Configuration {
    int threads = 1;
    int memory_mb = 0;
    bool progress = true;
};

Configuration configuration;

struct CountEntry {
    uint64_t key;
    uint16_t move;   // 0 for an empty slot
    uint16_t n;      // games with this move in this position
    uint16_t points; // 2 per win, 1 per draw for the side that moved
    uint8_t colour;  // side to move
    uint8_t pinned;  // the position stays in memory
};

static_assert(sizeof(CountEntry) == 16, "count entries are as large as book entries");

// One move of one game, on its way from a reader to the count of its key range.
struct MoveEvent {
    uint64_t key;
    uint16_t move;
    uint8_t colour;
    int8_t r; // the game's result for the side to move
};

// A sorted run in the runs' file: count records from offset, with the key of
// every RUN_SAMPLE-th record.
struct Run {
    int64_t offset;
    int64_t count;
    std::vector<uint64_t> samples;
};

// The one temporary file of every run and every merged range, beside the
// book, removed on failure and on the signals that end the process.
struct RunsFile {
    std::mutex mutex;
    bool open = false;
    platform::SafeFile file{};
    int read_fd = -1;
    std::atomic<int64_t> end{0};
};

// A position's home slot rises with its key (the table's range of keys
// scaled down), so the slots hold the entries nearly in key order: a spill
// sorts them in one pass. Probing runs on into a margin past the last home
// and never wraps.
struct CountTable {
    CountEntry* slot = nullptr;
    uint64_t base = 0;    // the first key of the table's range
    uint64_t span = 0;    // keys in the range, less one
    int shift = 0;        // home = (key - base) >> shift
    int64_t homes = 0;    // home slots
    int64_t slots = 0;    // homes and the margin
    int64_t capacity = 0; // home slots asked for, a power of two
    int64_t count = 0;
    int64_t max_capacity = 0;
    // The table of one thread prints its growth as a table of entries and
    // an index of twice as many slots grows: the capacity it would have.
    bool messages = false;
    int64_t created = 0;
    int64_t virtual_capacity = 1;
    std::vector<Run> runs;
    // After the merge: the distinct pairs, the kept entries, and where they
    // are (the first slots, or the runs' file from out_offset).
    int64_t distinct = 0;
    int64_t kept = 0;
    int64_t out_offset = -1;
};

// A progress line at a terminal, rewritten in place and wiped before any
// other line.
struct Progress {
    bool wanted = false;
    bool shown = false;
    long long total_bytes = 0;
    long long done_bytes = 0; // of the files finished
    std::chrono::steady_clock::time_point start;
    std::chrono::steady_clock::time_point last;
};

struct Compile {
    const char* book_path;
    int threads; // readers, and key ranges: one count table each
    RunsFile* runs;
    std::vector<CountTable> tables;
    int64_t games = 0;
    int64_t skipped = 0;
    Progress progress;
    AdapterBoard start;
};

void progress_wipe(Progress& p) {
    if (!p.shown) return;
    std::fputs("\r\033[K", stdout);
    p.shown = false;
}

void say(Compile& c, const char* format, ...) __attribute__((format(printf, 2, 3)));

void say(Compile& c, const char* format, ...) {
    progress_wipe(c.progress);
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
}

void progress_show(Compile& c, long long bytes) {
    Progress& p = c.progress;
    if (!p.wanted) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - p.last < std::chrono::milliseconds(250)) return;
    p.last = now;
    const double seconds = std::chrono::duration<double>(now - p.start).count();
    std::printf("\r%lld games, %.0f of %.0f MB, %.0f games/s\033[K",
                static_cast<long long>(c.games), double(p.done_bytes + bytes) / 1e6,
                double(p.total_bytes) / 1e6, seconds > 0 ? double(c.games) / seconds : 0.0);
    std::fflush(stdout);
    p.shown = true;
}

int partition_of(uint64_t key, int partitions) {
    return int(((key >> 32) * uint64_t(partitions)) >> 32);
}

uint64_t home_of(const CountTable& t, uint64_t key) {
    return (key - t.base) >> t.shift;
}

// Slots past the last home, so that probing never wraps.
constexpr int64_t MARGIN = 4096;

// Entries that may be held before the table grows or spills: linear probing
// stays short up to this load.
int64_t fill_limit(const CountTable& t) {
    return t.homes / 10 * 7;
}

bool before_in_run(const CountEntry& a, const CountEntry& b) {
    if (a.key != b.key) return a.key < b.key;
    return a.move < b.move;
}

// Sorts entries that are nearly in order (each a few places from its own):
// insertion, which is then linear; far from it, the library's sort.
void sort_nearly_sorted(CountEntry* entries, int64_t count) {
    int64_t moves = 0;
    for (int64_t i = 1; i < count; i++) {
        const CountEntry e = entries[i];
        int64_t j = i;
        for (; j > 0 && before_in_run(e, entries[j - 1]); j--)
            entries[j] = entries[j - 1];
        entries[j] = e;
        moves += i - j;
        if (moves > 64 * count + 4096) {
            std::sort(entries, entries + count, before_in_run);
            return;
        }
    }
}

// Key ascending, points descending; the move last makes the order total, so
// the book does not depend on the sort routine.
bool entry_before(const CountEntry& a, const CountEntry& b) {
    if (a.key != b.key) return a.key < b.key;
    if (a.points != b.points) return a.points > b.points;
    return a.move < b.move;
}

bool keep_entry(const CountEntry& e) {
    return e.n >= SETTINGS.min_game && e.points != 0 &&
           !(SETTINGS.min_score > 0.5 * double(e.points) / double(e.n));
}

// Tables come zeroed from the system, and go back to it whole.
CountEntry* slots_map(int64_t slots) {
    const size_t bytes = size_t(slots) * sizeof(CountEntry);
    void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return memory == MAP_FAILED ? nullptr : static_cast<CountEntry*>(memory);
}

void slots_unmap(CountEntry* slot, int64_t slots) {
    if (slot != nullptr) munmap(slot, size_t(slots) * sizeof(CountEntry));
}

bool table_allocate(CountTable& t, int64_t capacity, PgnFailure& failure) {
    int shift = 0;
    while ((t.span >> shift) >= uint64_t(capacity))
        shift++;
    const int64_t homes = int64_t(t.span >> shift) + 1;
    CountEntry* memory = slots_map(homes + MARGIN);
    if (memory == nullptr)
        return pgn_fail(failure, "my_malloc(): malloc(): %s\n", std::strerror(errno));
    slots_unmap(t.slot, t.slots);
    t.slot = memory;
    t.shift = shift;
    t.homes = homes;
    t.slots = homes + MARGIN;
    t.capacity = capacity;
    t.count = 0;
    return true;
}

// Puts an entry into a table that has room (the margin is never full while
// the table is within its fill limit).
void place(CountTable& t, const CountEntry& e) {
    uint64_t s = home_of(t, e.key);
    while (t.slot[s].move != 0)
        s++;
    t.slot[s] = e;
    t.count++;
}

bool table_grow(CountTable& t, PgnFailure& failure) {
    CountEntry* old = t.slot;
    const int64_t old_slots = t.slots;
    t.slot = nullptr; // its entries move over below: the allocation must not unmap it
    if (!table_allocate(t, t.capacity * 2, failure)) {
        t.slot = old; // a failed allocation leaves the rest of the table as it was
        return false;
    }
    for (int64_t i = 0; i < old_slots; i++)
        if (old[i].move != 0) place(t, old[i]);
    slots_unmap(old, old_slots);
    return true;
}

bool io_fail(PgnFailure& failure, const char* call, int error) {
    return pgn_fail(failure, "book_make(): %s(): %s\n", call, std::strerror(error));
}

bool write_all(int fd, const void* data, size_t size, int64_t offset, PgnFailure& failure) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = pwrite(fd, p, size, off_t(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return io_fail(failure, "pwrite", n < 0 ? errno : ENOSPC);
        p += n;
        size -= size_t(n);
        offset += n;
    }
    return true;
}

bool read_all(int fd, void* data, size_t size, int64_t offset, PgnFailure& failure) {
    char* p = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t n = pread(fd, p, size, off_t(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return io_fail(failure, "pread", n < 0 ? errno : EIO);
        p += n;
        size -= size_t(n);
        offset += n;
    }
    return true;
}

bool runs_open(Compile& c, PgnFailure& failure) {
    RunsFile& r = *c.runs;
    std::lock_guard<std::mutex> lock(r.mutex);
    if (r.open) return true;
    if (!platform::safe_file_open(r.file, c.book_path))
        return io_fail(failure, "open", r.file.error);
    r.read_fd = open(r.file.temporary, O_RDONLY | O_CLOEXEC);
    if (r.read_fd < 0) {
        const int error = errno;
        platform::safe_file_discard(r.file);
        return io_fail(failure, "open", error);
    }
    r.open = true;
    return true;
}

void runs_close(RunsFile& r) {
    if (!r.open) return;
    close(r.read_fd);
    platform::safe_file_discard(r.file);
    r.open = false;
    r.end = 0;
}

// Writes entries [0, count) of the first slots, sorted, as a new run.
bool write_run(Compile& c, CountTable& t, CountEntry* entries, int64_t count, PgnFailure& failure) {
    if (t.runs.size() >= size_t(MAX_RUNS)) {
        return pgn_fail(
            failure, "book_make(): more than %d runs of counts: more memory is needed\n", MAX_RUNS);
    }
    if (!runs_open(c, failure)) return false;
    sort_nearly_sorted(entries, count);
    const int64_t bytes = count * int64_t(sizeof(CountEntry));
    Run run{c.runs->end.fetch_add(bytes), count, {}};
    for (int64_t i = 0; i < count; i += RUN_SAMPLE)
        run.samples.push_back(entries[i].key);
    if (!write_all(c.runs->file.fd, entries, size_t(bytes), run.offset, failure)) return false;
    t.runs.push_back(std::move(run));
    return true;
}

// Spills every entry of positions not pinned; the pinned ones stay.
bool table_spill(Compile& c, CountTable& t, PgnFailure& failure) {
    std::vector<CountEntry> pinned;
    int64_t moved = 0;
    for (int64_t i = 0; i < t.slots; i++) {
        const CountEntry e = t.slot[i];
        if (e.move == 0) continue;
        if (e.pinned)
            pinned.push_back(e);
        else
            t.slot[moved++] = e;
    }
    if (!write_run(c, t, t.slot, moved, failure)) return false;
    std::memset(static_cast<void*>(t.slot), 0, size_t(t.slots) * sizeof(CountEntry));
    t.count = 0;
    for (const CountEntry& e : pinned)
        place(t, e);
    return true;
}

// The entry of (key, move), made when missing (flagged as its position's
// others), or null when the table must first grow or spill.
CountEntry* find_or_add(CountTable& t, uint64_t key, uint16_t move, uint8_t colour, int64_t limit) {
    uint64_t s = home_of(t, key);
    uint8_t pinned = 0;
    for (;; s++) {
        if (s == uint64_t(t.slots)) return nullptr; // the margin is full
        CountEntry& e = t.slot[s];
        if (e.move == 0) break;
        if (e.key != key) continue;
        pinned |= e.pinned;
        if (e.move == move) return &e;
    }
    if (t.count + 1 > limit) return nullptr;
    t.slot[s] = CountEntry{key, move, 0, 0, colour, pinned};
    t.count++;
    return &t.slot[s];
}

// Takes a newly pinned position's counts back from the runs, leaving zero
// counts there (skipped by the merge).
bool absorb(Compile& c, CountTable& t, uint64_t key, PgnFailure& failure) {
    std::vector<CountEntry> block;
    for (const Run& run : t.runs) {
        const auto at = std::lower_bound(run.samples.begin(), run.samples.end(), key);
        int64_t first = (at - run.samples.begin() > 0 ? (at - run.samples.begin()) - 1 : 0);
        first *= RUN_SAMPLE;
        for (bool more = true; more && first < run.count;) {
            const int64_t n = std::min<int64_t>(2 * RUN_SAMPLE, run.count - first);
            block.resize(size_t(n));
            const int64_t offset = run.offset + first * int64_t(sizeof(CountEntry));
            if (!read_all(c.runs->read_fd, block.data(), size_t(n) * sizeof(CountEntry), offset,
                          failure))
                return false;
            more = block.back().key <= key && first + n < run.count;
            for (int64_t i = 0; i < n; i++) {
                CountEntry& e = block[size_t(i)];
                if (e.key != key || e.n == 0) continue;
                CountEntry* mine = find_or_add(t, key, e.move, e.colour, t.homes - t.homes / 16);
                if (mine == nullptr) return pgn_fail(failure, "book_make(): count table full\n");
                mine->n = uint16_t(mine->n + e.n);
                mine->points = uint16_t(mine->points + e.points);
                e.n = 0;
                e.points = 0;
                if (!write_all(c.runs->file.fd, &e, sizeof e,
                               offset + i * int64_t(sizeof(CountEntry)), failure))
                    return false;
            }
            first += n;
        }
    }
    return true;
}

void halve_position(CountTable& t, uint64_t key) {
    for (uint64_t s = home_of(t, key); s < uint64_t(t.slots) && t.slot[s].move != 0; s++) {
        CountEntry& e = t.slot[s];
        if (e.key != key) continue;
        e.n = uint16_t((e.n + 1) / 2);
        e.points = uint16_t((e.points + 1) / 2);
    }
}

bool pin_position(Compile& c, CountTable& t, uint64_t key, PgnFailure& failure) {
    if (!t.runs.empty() && !absorb(c, t, key, failure)) return false;
    for (uint64_t s = home_of(t, key); s < uint64_t(t.slots) && t.slot[s].move != 0; s++) {
        CountEntry& e = t.slot[s];
        if (e.key != key) continue;
        e.pinned = 1;
        // Not reached while the runs stay within MAX_RUNS.
        if (e.n > COUNT_LIMIT) return pgn_fail(failure, "book_make(): counts out of order\n");
    }
    return true;
}

// Counts one game's move in a position.
bool count_move(Compile& c, CountTable& t, const MoveEvent& m, PgnFailure& failure) {
    // Linear probing stays short up to this load.
    CountEntry* e = find_or_add(t, m.key, m.move, m.colour, fill_limit(t));
    while (e == nullptr) {
        if (t.capacity < t.max_capacity) {
            if (!table_grow(t, failure)) return false;
        } else if (!table_spill(c, t, failure)) {
            return false;
        }
        e = find_or_add(t, m.key, m.move, m.colour, fill_limit(t));
    }
    if (e->n == 0) {
        if (t.messages && t.created == t.virtual_capacity) {
            t.virtual_capacity *= 2;
            const double bytes = double(t.virtual_capacity) * 24.0;
            if (bytes > 1048575.0) say(c, "allocating %gMB ...\n", bytes / 1048576.0);
        }
        t.created++;
    }
    e->n = uint16_t(e->n + 1);
    e->points = uint16_t(e->points + (m.r + 1));
    if (e->n > COUNT_LIMIT) {
        halve_position(t, m.key);
    } else if (e->n == PIN_COUNT && !e->pinned) {
        return pin_position(c, t, m.key, failure);
    }
    return true;
}

// The progress lines of one reader: after the events [0, at) of the list,
// games were read.
struct Milestone {
    size_t at;
    int64_t games;
};

// What a reader hands to the counting: its moves by key range, and where
// its "%d games ..." lines fall among them.
struct PartResult {
    std::vector<std::vector<MoveEvent>> events;
    std::vector<Milestone> milestones;
    int64_t games = 0;
    int64_t skipped = 0;
    long long next_offset = -1; // first byte of the game the reader stopped at
    size_t listed = 0;
    PgnFailure failure{};
};

bool count_events(Compile& c, CountTable& t, const std::vector<MoveEvent>& events,
                  const std::vector<Milestone>* milestones, PgnFailure& failure) {
    constexpr size_t AHEAD = 16;
    const size_t n = events.size();
    size_t next_milestone = 0;
    for (size_t i = 0; i < n; i++) {
        if (i + AHEAD < n) __builtin_prefetch(&t.slot[home_of(t, events[i + AHEAD].key)], 1);
        if (milestones != nullptr) {
            for (; next_milestone < milestones->size() && (*milestones)[next_milestone].at <= i;
                 next_milestone++)
                say(c, "%lld games ...\n",
                    static_cast<long long>((*milestones)[next_milestone].games));
        }
        if (!count_move(c, t, events[i], failure)) return false;
    }
    if (milestones != nullptr) {
        for (; next_milestone < milestones->size(); next_milestone++)
            say(c, "%lld games ...\n", static_cast<long long>((*milestones)[next_milestone].games));
    }
    return true;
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

// Reads one game's moves into the lists; a set-up game is read through.
bool read_game(PgnReader& reader, const AdapterBoard& start, bool count, int partitions,
               PartResult& out) {
    AdapterBoard board;
    board_assign(board, start);
    int r = result_for_white(reader.result);
    char text[PGN_STRING_SIZE];
    for (int ply = 0;; ply++) {
        const int step = pgn_next_move(reader, text, sizeof text);
        if (step == PGN_ERROR) return pgn_fail(out.failure, "%s", reader.error);
        if (step == PGN_END) return true;
        if (!count || ply >= SETTINGS.max_ply) continue;
        const AdapterMove move = san_to_move(text, board);
        if (move == NO_MOVE || !move_legal(move, board)) {
            return pgn_fail(out.failure,
                            "book_insert(): illegal move \"%s\" at line %d, column %d\n", text,
                            reader.move_line, reader.move_column);
        }
        if (partitions > 0) {
            out.events[size_t(partition_of(board.key, partitions))].push_back(
                MoveEvent{board.key, move, uint8_t(board.turn), int8_t(r)});
        }
        out.listed++;
        play_move(board, move);
        r = -r;
    }
}

enum PartEnd { PART_MORE, PART_SEAM, PART_FILE_END, PART_ERROR };

// Reads games until the next one begins at or after stop (none when
// negative) or the lists hold budget moves; games_before numbers the
// "%d games ..." lines (none when negative). No lists with partitions 0.
PartEnd read_part(PgnReader& reader, const AdapterBoard& start, long long stop, size_t budget,
                  int partitions, int64_t games_before, PartResult& out) {
    for (;;) {
        if (out.listed >= budget) return PART_MORE;
        const int step = pgn_next_game(reader);
        if (stop >= 0 && reader.game_offset >= stop) {
            out.next_offset = reader.game_offset;
            return PART_SEAM;
        }
        if (step == PGN_ERROR) {
            pgn_fail(out.failure, "%s", reader.error);
            return PART_ERROR;
        }
        if (step == PGN_END) {
            out.next_offset = reader.game_offset;
            return PART_FILE_END;
        }
        const bool setup = is_setup_game(reader);
        if (!read_game(reader, start, !setup, partitions, out)) return PART_ERROR;
        if (setup) {
            out.skipped++;
            continue;
        }
        out.games++;
        if (games_before >= 0 && (games_before + out.games) % 10000 == 0 && partitions > 0)
            out.milestones.push_back(Milestone{out.events[0].size(), games_before + out.games});
    }
}

void result_clear(PartResult& out, int partitions) {
    out.events.resize(size_t(partitions));
    for (auto& list : out.events)
        list.clear();
    out.milestones.clear();
    out.games = 0;
    out.skipped = 0;
    out.next_offset = -1;
    out.listed = 0;
}

PgnReader* reader_new(PgnFailure& failure) {
    // The reader holds its own file buffer: too large for a thread's stack.
    auto* reader = static_cast<PgnReader*>(std::malloc(sizeof(PgnReader)));
    if (reader == nullptr) pgn_fail(failure, "my_malloc(): malloc(): %s\n", std::strerror(errno));
    return reader;
}

// The first byte at or after from where a game can begin: a tag line after a
// line that is no tag line; the end of the file when none is near.
long long find_seam(int fd, long long from, long long size) {
    constexpr long long WINDOW = 1 << 20;
    std::vector<char> buffer(static_cast<size_t>(WINDOW));
    // Back one byte, so that a line starting at from is seen to start.
    long long at = from - 1;
    int previous_first = -1; // first byte of the line before, -1 unknown
    while (at < size && at < from + 4 * WINDOW) {
        const ssize_t n = pread(fd, buffer.data(), size_t(WINDOW), off_t(at));
        if (n <= 0) return size;
        for (ssize_t i = 0; i < n; i++) {
            if (buffer[size_t(i)] != '\n') continue;
            const long long line = at + i + 1;
            if (i + 1 >= n) break; // the line's first byte is in the next window
            const int first = static_cast<unsigned char>(buffer[size_t(i + 1)]);
            if (first == '[' && previous_first != -1 && previous_first != '[' && line >= from)
                return line;
            previous_first = first;
        }
        at += n - 1;
        if (n < 2) return size;
    }
    return size;
}

long long line_of(const char* path, long long offset) {
    FILE* file = std::fopen(path, "r");
    if (file == nullptr) return 1;
    std::vector<char> buffer(1 << 16);
    long long line = 1;
    long long left = offset;
    while (left > 0) {
        const size_t want = size_t(std::min<long long>(left, (long long)buffer.size()));
        const size_t n = std::fread(buffer.data(), 1, want, file);
        if (n == 0) break;
        line += std::count(buffer.begin(), buffer.begin() + long(n), '\n');
        left -= (long long)n;
    }
    std::fclose(file);
    return line;
}

void add_results(Compile& c, const PartResult& part) {
    c.games += part.games;
    c.skipped += part.skipped;
}

// Runs the work for every table, each on a thread of its own but for a
// lone one; false with the failure of the first table that failed.
bool on_each_table(Compile& c, const std::function<bool(int, PgnFailure&)>& work,
                   PgnFailure& failure) {
    std::vector<PgnFailure> failures(size_t(c.threads));
    std::vector<char> ok(size_t(c.threads), 1);
    const auto run = [&](int p) { ok[size_t(p)] = work(p, failures[size_t(p)]); };
    if (c.threads == 1) {
        run(0);
    } else {
        std::vector<std::thread> threads;
        for (int p = 0; p < c.threads; p++)
            threads.emplace_back(run, p);
        for (auto& thread : threads)
            thread.join();
    }
    for (int p = 0; p < c.threads; p++) {
        if (!ok[size_t(p)]) {
            failure = failures[size_t(p)];
            return false;
        }
    }
    return true;
}

// Counts the parts' lists, each key range on a thread of its own.
bool count_parts(Compile& c, std::vector<PartResult>& parts, size_t used, bool messages,
                 PgnFailure& failure) {
    const auto work = [&](int p, PgnFailure& mine) {
        CountTable& t = c.tables[size_t(p)];
        for (size_t i = 0; i < used; i++) {
            if (!count_events(c, t, parts[i].events[size_t(p)],
                              messages ? &parts[i].milestones : nullptr, mine))
                return false;
        }
        return true;
    };
    return on_each_table(c, work, failure);
}

// One file on one thread: the reader goes through it in batches.
bool insert_file_serial(Compile& c, const char* path, PgnFailure& failure) {
    PgnReader* reader = reader_new(failure);
    if (reader == nullptr) return false;
    if (!pgn_open(*reader, path)) {
        pgn_fail(failure, "%s", reader->error);
        std::free(reader);
        return false;
    }
    std::vector<PartResult> parts(1);
    bool ok = true;
    for (;;) {
        result_clear(parts[0], c.threads);
        const PartEnd end =
            read_part(*reader, c.start, -1, BATCH_EVENTS, c.threads, c.games, parts[0]);
        if (end == PART_ERROR) {
            // The counts before the failure go first, as one reader's would.
            if (c.threads == 1) count_parts(c, parts, 1, true, failure);
            failure = parts[0].failure;
            ok = false;
            break;
        }
        if (!count_parts(c, parts, 1, c.threads == 1, failure)) {
            ok = false;
            break;
        }
        if (c.threads != 1) {
            for (const Milestone& m : parts[0].milestones)
                say(c, "%lld games ...\n", static_cast<long long>(m.games));
        }
        add_results(c, parts[0]);
        progress_show(c, reader->buffer_offset);
        if (end == PART_FILE_END) break;
    }
    pgn_finish(*reader);
    std::free(reader);
    return ok;
}

enum InsertEnd { INSERT_OK, INSERT_FAILED, INSERT_AGAIN };

// One file on several threads: parts of it read side by side, then counted.
InsertEnd insert_file_parallel(Compile& c, const char* path, PgnFailure& failure) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    struct stat about {};
    if (fd < 0 || fstat(fd, &about) != 0 || !S_ISREG(about.st_mode)) {
        if (fd >= 0) close(fd);
        // Only a regular file has parts to seek to; the reader words a
        // failure to open as for one thread.
        return insert_file_serial(c, path, failure) ? INSERT_OK : INSERT_FAILED;
    }
    const long long size = about.st_size;
    const long long part_size = std::clamp(size / (4LL * c.threads), MIN_PART, MAX_PART);
    std::vector<PartResult> parts(size_t(c.threads));
    std::vector<PgnReader*> readers(size_t(c.threads), nullptr);
    InsertEnd result = INSERT_OK;
    for (auto& r : readers) {
        r = reader_new(failure);
        if (r == nullptr) result = INSERT_FAILED;
    }
    long long at = 0;
    while (result == INSERT_OK && at < size) {
        std::vector<long long> starts;
        std::vector<long long> ends;
        for (int i = 0; i < c.threads && at < size; i++) {
            const long long end =
                at + part_size >= size ? size : find_seam(fd, at + part_size, size);
            starts.push_back(at);
            ends.push_back(end);
            at = end;
        }
        const size_t used = starts.size();
        std::vector<PartEnd> ending(used, PART_ERROR);
        const auto work = [&](size_t i) {
            result_clear(parts[i], c.threads);
            PgnReader& reader = *readers[i];
            // Lines are counted from the part's start; a failure is read again.
            if (!pgn_open_at(reader, path, starts[i], 1)) {
                pgn_fail(parts[i].failure, "%s", reader.error);
                return;
            }
            ending[i] = read_part(reader, c.start, ends[i] < size ? ends[i] : -1, SIZE_MAX,
                                  c.threads, -1, parts[i]);
            pgn_finish(reader);
        };
        std::vector<std::thread> threads;
        for (size_t i = 0; i < used; i++)
            threads.emplace_back(work, i);
        for (auto& thread : threads)
            thread.join();
        for (size_t i = 0; i < used && result == INSERT_OK; i++) {
            if (ending[i] == PART_ERROR) {
                // Read again from this part's start, as one reader would.
                PgnReader& reader = *readers[0];
                PartResult again;
                again.events.clear();
                if (!pgn_open_at(reader, path, starts[i], int(line_of(path, starts[i])))) {
                    pgn_fail(failure, "%s", reader.error);
                } else {
                    const PartEnd end = read_part(reader, c.start, -1, SIZE_MAX, 0, -1, again);
                    pgn_finish(reader);
                    // The same text fails the same way; a read error may not.
                    failure = end == PART_ERROR ? again.failure : parts[i].failure;
                }
                result = INSERT_FAILED;
            } else if (parts[i].next_offset != ends[i]) {
                result = INSERT_AGAIN;
            }
        }
        if (result != INSERT_OK) break;
        if (!count_parts(c, parts, used, false, failure)) {
            result = INSERT_FAILED;
            break;
        }
        for (size_t i = 0; i < used; i++) {
            const int64_t before = c.games;
            add_results(c, parts[i]);
            for (int64_t g = (before / 10000 + 1) * 10000; g <= c.games; g += 10000)
                say(c, "%lld games ...\n", static_cast<long long>(g));
        }
        progress_show(c, at);
    }
    for (PgnReader* r : readers)
        std::free(r);
    close(fd);
    return result;
}

bool has_pgn_name(const char* name) {
    const size_t length = std::strlen(name);
    return length > 4 && strcasecmp(name + length - 4, ".pgn") == 0;
}

// The files to read: a directory stands for its "*.pgn" files by name.
bool list_files(const char* const* paths, int count, std::vector<std::string>& files,
                PgnFailure& failure) {
    for (int i = 0; i < count; i++) {
        struct stat about {};
        if (stat(paths[i], &about) != 0 || !S_ISDIR(about.st_mode)) {
            files.emplace_back(paths[i]);
            continue;
        }
        DIR* dir = opendir(paths[i]);
        if (dir == nullptr) {
            return pgn_fail(failure, "pgn_open(): can't open file \"%s\": %s\n", paths[i],
                            std::strerror(errno));
        }
        std::vector<std::string> names;
        while (const dirent* entry = readdir(dir)) {
            if (entry->d_name[0] == '.' || !has_pgn_name(entry->d_name)) continue;
            std::string path = std::string(paths[i]) + "/" + entry->d_name;
            if (stat(path.c_str(), &about) == 0 && S_ISREG(about.st_mode))
                names.push_back(std::move(path));
        }
        closedir(dir);
        std::sort(names.begin(), names.end());
        files.insert(files.end(), names.begin(), names.end());
    }
    return true;
}

long long memory_limit() {
    if (configuration.memory_mb > 0) return (long long)configuration.memory_mb << 20;
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long page = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || page <= 0) return 2LL << 30;
    return (long long)pages * page / 4;
}

int thread_count() {
    int threads = configuration.threads;
    if (threads <= 0) {
        const long cores = sysconf(_SC_NPROCESSORS_ONLN);
        threads = cores > 0 ? int(cores) : 1;
    }
    return std::clamp(threads, 1, MAX_THREADS);
}

void tables_free(Compile& c) {
    for (CountTable& t : c.tables)
        slots_unmap(t.slot, t.slots);
    c.tables.clear();
}

bool tables_start(Compile& c, PgnFailure& failure) {
    tables_free(c);
    c.tables.resize(size_t(c.threads));
    const long long limit = memory_limit();
    const long long budget =
        std::max(limit - OTHER_MEMORY - LIST_MEMORY * c.threads, limit / 4) / c.threads;
    // A table growing to the next size holds both for a while.
    int64_t max_capacity = 1 << 12;
    while ((max_capacity * 3 + 2 * MARGIN) * int64_t(sizeof(CountEntry)) <= budget)
        max_capacity *= 2;
    // Sized at once for the moves the files can hold (a ply takes some 7
    // bytes of PGN): growing maps fresh memory and moves every entry again.
    const long long plies = c.progress.total_bytes / 7 / c.threads;
    int64_t capacity = 1 << 12;
    while (capacity < max_capacity && capacity / 10 * 7 < plies)
        capacity *= 2;
    for (int p = 0; p < c.threads; p++) {
        CountTable& t = c.tables[size_t(p)];
        // The keys whose high half partition_of sends here.
        const uint64_t first =
            ((uint64_t(p) << 32) + uint64_t(c.threads) - 1) / uint64_t(c.threads);
        const uint64_t next =
            ((uint64_t(p + 1) << 32) + uint64_t(c.threads) - 1) / uint64_t(c.threads);
        t.base = first << 32;
        t.span = (next << 32) - t.base - 1; // wraps to the whole range for one table
        t.max_capacity = max_capacity;
        t.messages = c.threads == 1;
        if (!table_allocate(t, capacity, failure)) return false;
    }
    return true;
}

// Merges a table's runs and what it holds into its kept entries, written
// to the runs' file.
bool merge_runs(Compile& c, CountTable& t, PgnFailure& failure) {
    // What the table holds is the last run.
    {
        int64_t moved = 0;
        for (int64_t i = 0; i < t.slots; i++)
            if (t.slot[i].move != 0) t.slot[moved++] = t.slot[i];
        if (!write_run(c, t, t.slot, moved, failure)) return false;
        slots_unmap(t.slot, t.slots);
        t.slot = nullptr;
        t.slots = 0;
    }
    struct Reader {
        const Run* run;
        int64_t next; // record of the run
        std::vector<CountEntry> buffer;
        size_t at;
    };
    const size_t block = size_t(std::max<int64_t>(
        256, std::min<int64_t>(1 << 16, (16 << 20) / int64_t(t.runs.size()) / 16)));
    std::vector<Reader> readers;
    for (const Run& run : t.runs)
        readers.push_back(Reader{&run, 0, {}, 0});
    const auto fill = [&](Reader& r) {
        const int64_t n = std::min<int64_t>(int64_t(block), r.run->count - r.next);
        r.buffer.resize(size_t(n));
        r.at = 0;
        if (n == 0) return true;
        const int64_t offset = r.run->offset + r.next * int64_t(sizeof(CountEntry));
        r.next += n;
        return read_all(c.runs->read_fd, r.buffer.data(), size_t(n) * sizeof(CountEntry), offset,
                        failure);
    };
    const auto later = [&](size_t a, size_t b) {
        return before_in_run(readers[b].buffer[readers[b].at], readers[a].buffer[readers[a].at]);
    };
    std::priority_queue<size_t, std::vector<size_t>, decltype(later)> heads(later);
    for (size_t i = 0; i < readers.size(); i++) {
        if (!fill(readers[i])) return false;
        if (!readers[i].buffer.empty()) heads.push(i);
    }
    // The kept entries go to a space of the runs' file as large as all the
    // runs: never more, and what stays unwritten takes no disk.
    int64_t records = 0;
    for (const Run& run : t.runs)
        records += run.count;
    t.out_offset = c.runs->end.fetch_add(records * int64_t(sizeof(CountEntry)));
    t.kept = 0;
    std::vector<CountEntry> out;
    std::vector<CountEntry> position;
    const auto flush_out = [&](bool last) {
        if (out.size() < 65536 && !last) return true;
        const int64_t offset = t.out_offset + t.kept * int64_t(sizeof(CountEntry));
        if (!write_all(c.runs->file.fd, out.data(), out.size() * sizeof(CountEntry), offset,
                       failure))
            return false;
        t.kept += int64_t(out.size());
        out.clear();
        return true;
    };
    const auto end_position = [&] {
        std::sort(position.begin(), position.end(), entry_before);
        out.insert(out.end(), position.begin(), position.end());
        position.clear();
    };
    CountEntry current{};
    bool have = false;
    while (!heads.empty()) {
        const size_t i = heads.top();
        heads.pop();
        Reader& r = readers[i];
        const CountEntry e = r.buffer[r.at++];
        if (r.at == r.buffer.size() && !fill(r)) return false;
        if (!r.buffer.empty()) heads.push(i);
        if (e.n == 0) continue;
        if (have && current.key == e.key && current.move == e.move) {
            current.n = uint16_t(current.n + e.n);
            current.points = uint16_t(current.points + e.points);
            continue;
        }
        if (have) {
            t.distinct++;
            if (keep_entry(current)) position.push_back(current);
            if (current.key != e.key) {
                end_position();
                if (!flush_out(false)) return false;
            }
        }
        current = e;
        have = true;
    }
    if (have) {
        t.distinct++;
        if (keep_entry(current)) position.push_back(current);
        end_position();
    }
    return flush_out(true);
}

// Filters and sorts the entries of a table without runs in place.
void finish_in_memory(CountTable& t) {
    int64_t kept = 0;
    t.distinct = 0;
    for (int64_t i = 0; i < t.slots; i++) {
        const CountEntry& e = t.slot[i];
        if (e.move == 0) continue;
        t.distinct++;
        if (keep_entry(e)) t.slot[kept++] = e;
    }
    t.kept = kept;
    std::sort(t.slot, t.slot + kept, entry_before);
}

bool finish_tables(Compile& c, PgnFailure& failure) {
    const auto work = [&](int p, PgnFailure& mine) {
        CountTable& t = c.tables[size_t(p)];
        if (!t.runs.empty()) return merge_runs(c, t, mine);
        finish_in_memory(t);
        return true;
    };
    return on_each_table(c, work, failure);
}

// Writes the kept entries of every table, in key order, to a new file beside
// book_path and renames it over book_path once it is complete, synced and
// closed.
bool book_save(Compile& c, PgnFailure& failure) {
    platform::SafeFile file;
    if (!platform::safe_file_open(file, c.book_path)) {
        return pgn_fail(failure, "book_save(): can't open file \"%s\" for writing: %s\n",
                        c.book_path, std::strerror(file.error));
    }
    static unsigned char buffer[BOOK_ENTRY_SIZE * 4096];
    std::vector<CountEntry> block(4096);
    size_t used = 0;
    bool ok = true;
    for (const CountTable& t : c.tables) {
        for (int64_t i = 0; i < t.kept && ok;) {
            const CountEntry* entries = t.slot + i;
            int64_t n = 1;
            if (t.out_offset >= 0) {
                n = std::min<int64_t>(4096, t.kept - i);
                if (!read_all(c.runs->read_fd, block.data(), size_t(n) * sizeof(CountEntry),
                              t.out_offset + i * int64_t(sizeof(CountEntry)), failure)) {
                    platform::safe_file_discard(file);
                    return false;
                }
                entries = block.data();
            }
            for (int64_t j = 0; j < n && ok; j++) {
                const CountEntry& e = entries[j];
                book_entry_encode(BookEntry{e.key, e.move, e.points, 0, 0}, buffer + used);
                used += BOOK_ENTRY_SIZE;
                if (used == sizeof buffer) {
                    ok = platform::safe_file_write(file, buffer, used);
                    used = 0;
                }
            }
            i += n;
        }
    }
    if (ok) ok = platform::safe_file_write(file, buffer, used);
    if (ok && platform::safe_file_commit(file)) return true;
    return pgn_fail(failure, "book_save(): %s(): %s\n", platform::safe_file_call(file.failed_step),
                    std::strerror(file.error));
}

InsertEnd insert_all(Compile& c, const std::vector<std::string>& files, PgnFailure& failure) {
    if (!tables_start(c, failure)) return INSERT_FAILED;
    c.games = 0;
    c.skipped = 0;
    c.progress.done_bytes = 0;
    for (const std::string& path : files) {
        InsertEnd end = INSERT_OK;
        if (c.threads == 1) {
            end = insert_file_serial(c, path.c_str(), failure) ? INSERT_OK : INSERT_FAILED;
        } else {
            end = insert_file_parallel(c, path.c_str(), failure);
        }
        if (end != INSERT_OK) return end;
        struct stat about {};
        if (stat(path.c_str(), &about) == 0) c.progress.done_bytes += about.st_size;
    }
    return INSERT_OK;
}

bool compile(Compile& c, const std::vector<std::string>& files, PgnFailure& failure) {
    platform::safe_file_remove_stale(c.book_path);
    for (const std::string& path : files) {
        struct stat about {};
        if (stat(path.c_str(), &about) == 0) c.progress.total_bytes += about.st_size;
    }
    c.progress.start = std::chrono::steady_clock::now();
    c.progress.last = c.progress.start;

    say(c, "inserting games ...\n");
    InsertEnd end = insert_all(c, files, failure);
    if (end == INSERT_AGAIN) {
        // A seam fell inside a comment: one reader goes through it all.
        runs_close(*c.runs);
        c.threads = 1;
        end = insert_all(c, files, failure);
    }
    if (end != INSERT_OK) return false;
    if (!finish_tables(c, failure)) return false;
    int64_t distinct = 0;
    int64_t kept = 0;
    for (const CountTable& t : c.tables) {
        distinct += t.distinct;
        kept += t.kept;
    }
    say(c, "%lld game%s.\n", static_cast<long long>(c.games), c.games < 2 ? "" : "s");
    if (c.skipped > 0) {
        say(c, "%lld game%s with a set-up position skipped.\n", static_cast<long long>(c.skipped),
            c.skipped < 2 ? "" : "s");
    }
    say(c, "%lld entries.\n", static_cast<long long>(distinct));
    say(c, "filtering entries ...\n");
    say(c, "%lld entries.\n", static_cast<long long>(kept));
    // An empty book cannot be opened: the old one stays, or none.
    if (kept == 0)
        return pgn_fail(failure, "book_make(): no entries to save, \"%s\" left unchanged\n",
                        c.book_path);
    say(c, "sorting entries ...\n");
    say(c, "saving entries ...\n");
    if (!book_save(c, failure)) return false;
    say(c, "all done!\n");
    return true;
}

} // namespace

void book_make_configure(int threads, int memory_mb, bool progress) {
    configuration.threads = threads;
    configuration.memory_mb = memory_mb;
    configuration.progress = progress;
}

bool book_make_files(const char* const* paths, int count, const char* book_path) {
    RunsFile runs;
    Compile c{};
    c.book_path = book_path;
    c.threads = thread_count();
    c.runs = &runs;
    c.progress.wanted = configuration.progress && isatty(STDOUT_FILENO) == 1;
    board_from_fen(c.start, StartPositionFen);
    PgnFailure failure{};
    std::vector<std::string> files;
    bool ok = list_files(paths, count, files, failure) && compile(c, files, failure);
    progress_wipe(c.progress);
    tables_free(c);
    runs_close(runs);
    if (!ok) {
        std::fputs(failure.message, stderr);
        std::fflush(stderr);
        log_line("%s", failure.message);
    }
    return ok;
}

bool book_make(const char* pgn_path, const char* book_path) {
    return book_make_files(&pgn_path, 1, book_path);
}

} // namespace adapter

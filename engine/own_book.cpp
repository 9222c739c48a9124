#include "engine/own_book.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <sys/stat.h>

#include "engine/board.h"
#include "platform/data_dir.h"
#include "engine/movegen.h"
#include "engine/util.h"

namespace engine {
namespace {

constexpr int ENTRY_SIZE = 16;
// Room for any path the system can open; longer ones mean no book.
constexpr int PATH_SIZE = 4096;

FILE* book_file = nullptr; // read-only; closed only when another book is opened
long book_count = 0;

EngineBoard scratch_board; // the generator needs a board it may change

} // namespace

void book_reset() {
    if (book_file != nullptr) std::fclose(book_file);
    book_file = nullptr;
    book_count = 0;
}

void book_open(const char* name) {
    char path[PATH_SIZE];
    FILE* probe = std::fopen(name, "r");
    int length;
    if (probe != nullptr) {
        std::fclose(probe);
        length = std::snprintf(path, sizeof path, "%s", name);
    } else {
        length = std::snprintf(path, sizeof path, "%s/%s", platform::data_directory(), name);
    }
    if (length < 0 || length >= PATH_SIZE) return; // cannot name an openable file: no book

    FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return; // a missing book is silent
    // A directory opens for reading too (an empty "BookFile" names the data
    // directory itself) but cannot be read as records: no book either.
    struct stat status;
    if (fstat(fileno(file), &status) != 0 || !S_ISREG(status.st_mode)) {
        std::fclose(file);
        return;
    }
    if (std::fseek(file, 0, SEEK_END) != 0)
        engine_fatal("book_open(): fseek(): %s\n", std::strerror(errno));
    long size = std::ftell(file);
    if (size < 0) engine_fatal("book_open(): ftell(): %s\n", std::strerror(errno));
    // Unbuffered: each look-up reads the file as it is now, not a copy of
    // it kept from before another program rewrote it.
    std::setvbuf(file, nullptr, _IONBF, 0);
    book_reset();
    book_file = file;
    book_count = size / ENTRY_SIZE; // a trailing partial record is ignored
}

bool read_integer(FILE* file, int byte_count, std::uint64_t& value) {
    value = 0;
    for (int i = 0; i < byte_count; ++i) {
        int byte = std::fgetc(file);
        if (byte == EOF) {
            if (std::ferror(file))
                engine_fatal("read_integer(): fgetc(): %s\n", std::strerror(errno));
            return false;
        }
        value = (value << 8) | std::uint64_t(byte);
    }
    return true;
}

bool read_entry(long index, BookEntry& entry) {
    if (index < 0 || index > LONG_MAX / ENTRY_SIZE ||
        std::fseek(book_file, index * ENTRY_SIZE, SEEK_SET) != 0) {
        engine_fatal("read_entry(): fseek(): %s\n", std::strerror(errno));
    }
    std::uint64_t fields[5];
    constexpr int SIZES[5] = {8, 2, 2, 2, 2};
    for (int i = 0; i < 5; ++i)
        if (!read_integer(book_file, SIZES[i], fields[i])) return false;
    entry.key = fields[0];
    entry.move = std::uint16_t(fields[1]);
    entry.weight = std::uint16_t(fields[2]);
    entry.learn_count = std::uint16_t(fields[3]);
    entry.learn_points = std::uint16_t(fields[4]);
    return true;
}

std::uint16_t book_choose_move(const EngineBoard& board) {
    if (book_file == nullptr || book_count == 0) return MOVE_NONE;
    const std::uint64_t key = board.hash_key;

    // First entry whose key is not below the position's.
    long low = 0;
    long high = book_count - 1;
    BookEntry entry;
    // A book that has shrunk since it was opened (a short read) has no move.
    while (low < high) {
        long middle = low + (high - low) / 2;
        if (!read_entry(middle, entry)) return MOVE_NONE;
        if (entry.key >= key) {
            high = middle;
        } else {
            low = middle + 1;
        }
    }
    if (!read_entry(low, entry) || entry.key != key) return MOVE_NONE;

    // Each move wins with probability weight / (sum of weights so far), which
    // makes the final pick proportional to weight; weight 0 never wins.
    int total = 0;
    int chosen = -1;
    for (long index = low; index < book_count; ++index) {
        if (!read_entry(index, entry)) return MOVE_NONE;
        if (entry.key != key) break;
        if (entry.weight > INT_MAX - total) break; // keep the running sum in range
        total += entry.weight;
        if (random_below(total) < entry.weight) chosen = entry.move;
    }
    if (chosen < 0) return MOVE_NONE;

    // Only origin and destination of a legal move are compared, with the book
    // move taken whole: a book move with any higher bit set (promotion, or
    // castling written king-to-rook) matches nothing and the position is searched.
    board_duplicate(scratch_board, board);
    MoveList list;
    gen_legal_move_list(list, scratch_board);
    for (int i = 0; i < list.count; ++i) {
        if ((list.moves[i] & 0xFFF) == chosen) return list.moves[i];
    }
    return MOVE_NONE;
}

} // namespace engine

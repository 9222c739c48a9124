// The opening-book file: lookup by binary search over the file, move choice,
// the "bk" listing and learning written back entry by entry.

#include "adapter/book.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "adapter/movegen.h"
#include "adapter/notation.h"
#include "adapter/shutdown.h"
#include "adapter/util.h"

namespace adapter {

namespace {

FILE* book_file = nullptr;
int64_t book_size = 0;     // entries
char* book_name = nullptr; // as given to book_open, for reopening a replaced book
bool book_read_write = false;

void put_big_endian(unsigned char* out, uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; i--)
        *out++ = static_cast<unsigned char>((value >> (8 * i)) & 0xFF);
}

uint64_t get_big_endian(const unsigned char* in, int bytes) {
    uint64_t value = 0;
    for (int i = 0; i < bytes; i++)
        value = (value << 8) | in[i];
    return value;
}

// Entries are read and written at their offsets, past the stream's buffer:
// another program learning into the same book changes them under us, and a
// lookup or a learning step must see the file as it is now.
void write_entry(const BookEntry& entry, int64_t index) {
    unsigned char bytes[BOOK_ENTRY_SIZE];
    book_entry_encode(entry, bytes);
    size_t done = 0;
    while (done < sizeof bytes) {
        const ssize_t n = pwrite(fileno(book_file), bytes + done, sizeof bytes - done,
                                 off_t(index * BOOK_ENTRY_SIZE + int64_t(done)));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) fatal_error("write_integer(): fputc(): %s\n", std::strerror(errno));
        done += size_t(n);
    }
}

// Learning's read-change-write of an entry holds an exclusive lock on the
// book, so that programs learning into one book never lose each other's
// counts. Without the lock (a file system that has none) learning goes on.
void lock_book(int operation) {
    while (flock(fileno(book_file), operation) != 0 && errno == EINTR) {
    }
}

// The entries of one position: [first, end of the key's run).
bool entry_of_position(int64_t index, uint64_t key, BookEntry* entry) {
    return read_entry(entry, index) && entry->key == key;
}

} // namespace

void book_entry_encode(const BookEntry& entry, unsigned char* out) {
    put_big_endian(out, entry.key, 8);
    put_big_endian(out + 8, entry.move, 2);
    put_big_endian(out + 10, entry.weight, 2);
    put_big_endian(out + 12, entry.learn_count, 2);
    put_big_endian(out + 14, entry.learn_points, 2);
}

void book_reset() {
    if (book_file != nullptr) std::fclose(book_file);
    book_file = nullptr;
    book_size = 0;
}

void book_open(const char* name, bool read_write) {
    char* path = data_file_path(name);
    book_reset(); // one book at a time
    FILE* file = std::fopen(path, read_write ? "r+b" : "rb");
    if (file == nullptr) {
        int error = errno;
        FILE* probe = error == EISDIR ? nullptr : std::fopen(path, "rb");
        if (probe == nullptr)
            fatal_error("book_open(): can't open file \"%s\": %s\n", path, std::strerror(error));
        std::fclose(probe);
        fatal_error("book_open(): file \"%s\" is read only\n", path);
    }
    // A directory opens for reading too, and would then pass for a book of
    // any size.
    struct stat status;
    if (fstat(fileno(file), &status) == 0 && S_ISDIR(status.st_mode))
        fatal_error("book_open(): can't open file \"%s\": %s\n", path, std::strerror(EISDIR));
    if (std::fseek(file, 0, SEEK_END) == -1)
        fatal_error("book_open(): fseek(): %s\n", std::strerror(errno));
    long size = std::ftell(file);
    if (size < 0) fatal_error("book_open(): fseek(): %s\n", std::strerror(errno));
    int64_t count = int64_t(size) / BOOK_ENTRY_SIZE;
    if (count == 0) {
        std::fclose(file);
        fatal_error("book_open(): empty file\n");
    }
    std::free(path);
    book_file = file;
    book_size = count;
    char* name_copy = my_strdup(name);
    std::free(book_name);
    book_name = name_copy;
    book_read_write = read_write;
}

bool book_can_open(const char* name, bool read_write) {
    char* path = data_file_path(name);
    FILE* file = std::fopen(path, read_write ? "r+b" : "rb");
    std::free(path);
    if (file == nullptr) return false;
    bool filled = std::fseek(file, 0, SEEK_END) == 0 && std::ftell(file) >= BOOK_ENTRY_SIZE;
    std::fclose(file);
    return filled;
}

bool book_is_open() {
    return book_file != nullptr;
}

int64_t book_entry_count() {
    return book_size;
}

int64_t book_first_index(uint64_t key) {
    if (book_file == nullptr || book_size == 0) return book_size;
    int64_t low = 0;
    int64_t high = book_size - 1;
    BookEntry entry;
    while (low < high) {
        int64_t middle = low + (high - low) / 2;
        if (!read_entry(&entry, middle)) return book_size;
        if (key <= entry.key) {
            high = middle;
        } else {
            low = middle + 1;
        }
    }
    if (!read_entry(&entry, low)) return book_size;
    return entry.key == key ? low : book_size;
}

bool read_entry(BookEntry* entry, int64_t index) {
    if (book_file == nullptr || index < 0 || index >= book_size) return false;
    unsigned char bytes[BOOK_ENTRY_SIZE];
    size_t done = 0;
    while (done < sizeof bytes) {
        const ssize_t n = pread(fileno(book_file), bytes + done, sizeof bytes - done,
                                off_t(index * BOOK_ENTRY_SIZE + int64_t(done)));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fatal_error("read_integer(): fgetc(): %s\n", std::strerror(errno));
        // The file has shrunk since it was opened (another program is
        // writing it): what is no longer there is no entry.
        if (n == 0) return false;
        done += size_t(n);
    }
    entry->key = get_big_endian(bytes, 8);
    entry->move = uint16_t(get_big_endian(bytes + 8, 2));
    entry->weight = uint16_t(get_big_endian(bytes + 10, 2));
    entry->learn_count = uint16_t(get_big_endian(bytes + 12, 2));
    entry->learn_points = uint16_t(get_big_endian(bytes + 14, 2));
    return true;
}

AdapterMove book_pick(const AdapterBoard& board, bool random, bool worst) {
    AdapterMove choice = NO_MOVE;
    int best_weight = worst ? 10000 : 0; // worst: only weights below this bound
    int64_t total = 0;
    BookEntry entry;
    for (int64_t i = book_first_index(board.key); entry_of_position(i, board.key, &entry); i++) {
        if (entry.move == NO_MOVE || !move_legal(entry.move, board)) continue;
        if (worst) {
            if (entry.weight < best_weight) {
                choice = entry.move;
                best_weight = entry.weight;
            }
        } else if (random) {
            // Each move replaces the choice with probability weight / running
            // total, which leaves every move chosen with weight / total.
            total += entry.weight;
            int bound = total > INT_MAX ? INT_MAX : int(total);
            if (random_below(bound) < entry.weight) choice = entry.move;
        } else if (entry.weight > best_weight) {
            choice = entry.move;
            best_weight = entry.weight;
        }
    }
    return choice;
}

bool book_has_position(const AdapterBoard& board) {
    BookEntry entry;
    return entry_of_position(book_first_index(board.key), board.key, &entry);
}

void book_list(const AdapterBoard& board, FILE* out) {
    int64_t first = book_first_index(board.key);
    BookEntry entry;
    int64_t sum = 0;
    for (int64_t i = first; entry_of_position(i, board.key, &entry); i++)
        sum += entry.weight;
    for (int64_t i = first; entry_of_position(i, board.key, &entry); i++) {
        if (entry.move == NO_MOVE || entry.weight == 0 || !move_legal(entry.move, board)) continue;
        char san[32];
        if (!move_to_san(entry.move, board, san, sizeof san)) continue;
        std::fprintf(out, " %s (%.0f%%)\n", san, 100.0 * double(entry.weight) / double(sum));
    }
    std::fprintf(out, "\n");
}

void book_record_result(const AdapterBoard& board, AdapterMove move, int result) {
    if (book_file == nullptr) return;
    lock_book(LOCK_EX);
    BookEntry entry;
    for (int64_t i = book_first_index(board.key); entry_of_position(i, board.key, &entry); i++) {
        if (entry.move != move) continue;
        entry.learn_count = uint16_t(entry.learn_count + 1);
        entry.learn_points = uint16_t(entry.learn_points + (result + 1));
        write_entry(entry, i);
        break;
    }
    lock_book(LOCK_UN);
}

void book_flush() {
    if (book_file == nullptr) return;
    if (std::fflush(book_file) != 0)
        fatal_error("book_flush(): fflush(): %s\n", std::strerror(errno));
}

void book_reopen_replaced(const char* path) {
    if (book_file == nullptr || book_name == nullptr) return;
    char* open_path = data_file_path(book_name);
    struct stat now_named;
    struct stat replaced;
    const bool same = stat(open_path, &now_named) == 0 && stat(path, &replaced) == 0 &&
                      now_named.st_dev == replaced.st_dev && now_named.st_ino == replaced.st_ino;
    std::free(open_path);
    if (!same) return;
    char* name = my_strdup(book_name);
    const bool read_write = book_read_write;
    book_reset();
    if (book_can_open(name, read_write)) book_open(name, read_write);
    std::free(name);
}

} // namespace adapter

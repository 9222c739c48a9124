#include "frontend/players.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "frontend/board_tables.h"
#include "frontend/console.h"
#include "frontend/flags.h"
#include "frontend/pgn.h"
#include "frontend/text.h"
#include "platform/safe_file.h"

namespace frontend {

char LogFileName[16] = "";
char GameFileName[16] = "";

namespace {

const char* const PLAYERS_FILE = "players.dat";
constexpr int LOG_SLOTS = 1000;
constexpr int ROWS_BEFORE_PAUSE = 10;

// A line of the file: a parsed row, or (raw not null) a line that is none,
// kept as it was read.
struct PlayerRow {
    PlayerRecord record;
    char* raw;
    std::size_t rawLength;
};

struct PlayerTable {
    PlayerRow* rows = nullptr;
    std::size_t count = 0;
    std::size_t room = 0;
};

void FreeTable(PlayerTable& table) {
    for (std::size_t i = 0; i < table.count; ++i)
        std::free(table.rows[i].raw);
    std::free(table.rows);
    table = PlayerTable{};
}

bool AddRow(PlayerTable& table, const PlayerRow& row) {
    if (table.count == table.room) {
        const std::size_t room = table.room == 0 ? 64 : table.room * 2;
        auto* grown = static_cast<PlayerRow*>(std::realloc(table.rows, room * sizeof(PlayerRow)));
        if (grown == nullptr) return false;
        table.rows = grown;
        table.room = room;
    }
    table.rows[table.count++] = row;
    return true;
}

// Reads one count: white space, an optional sign and digits that fit 32 bits.
bool ReadCount(const char*& p, const char* end, std::int32_t& value) {
    const char* q = p;
    while (q < end && IsWhiteSpace(*q))
        ++q;
    if (q == p) return false;
    bool negative = false;
    if (q < end && (*q == '-' || *q == '+')) negative = *q++ == '-';
    if (q == end || *q < '0' || *q > '9') return false;
    std::int64_t n = 0;
    for (; q < end && *q >= '0' && *q <= '9'; ++q) {
        n = n * 10 + (*q - '0');
        if (n > 2147483648LL) return false;
    }
    if (negative) n = -n;
    if (n > INT32_MAX || n < INT32_MIN) return false;
    value = static_cast<std::int32_t>(n);
    p = q;
    return true;
}

// A row is a name of 1 to 49 characters without white space and three
// counts, with nothing but white space around them.
bool ParseRow(const char* line, std::size_t length, PlayerRecord& record) {
    const char* p = line;
    const char* end = line + length;
    while (p < end && IsWhiteSpace(*p))
        ++p;
    const char* name = p;
    while (p < end && !IsWhiteSpace(*p) && *p != '\0')
        ++p;
    const std::size_t nameLength = static_cast<std::size_t>(p - name);
    if (nameLength == 0 || nameLength >= sizeof record.name) return false;
    PlayerRecord parsed{};
    std::memcpy(parsed.name, name, nameLength);
    if (!ReadCount(p, end, parsed.wins) || !ReadCount(p, end, parsed.losses) ||
        !ReadCount(p, end, parsed.others))
        return false;
    while (p < end && IsWhiteSpace(*p))
        ++p;
    if (p != end) return false;
    record = parsed;
    return true;
}

enum class ReadOutcome { READ, MISSING, FAILED };

// Reads every line of players.dat. FAILED (errno set) when the file exists
// but could not be read whole.
ReadOutcome ReadPlayers(PlayerTable& table) {
    std::FILE* in = std::fopen(PLAYERS_FILE, "r");
    if (in == nullptr) return errno == ENOENT ? ReadOutcome::MISSING : ReadOutcome::FAILED;
    char* line = nullptr;
    std::size_t lineRoom = 0;
    bool whole = true;
    for (;;) {
        errno = 0;
        ssize_t n = getline(&line, &lineRoom, in);
        if (n < 0) {
            if (std::ferror(in) || errno == ENOMEM) whole = false;
            break;
        }
        std::size_t length = static_cast<std::size_t>(n);
        if (length > 0 && line[length - 1] == '\n') --length;
        PlayerRow row{};
        if (!ParseRow(line, length, row.record)) {
            row.raw = static_cast<char*>(std::malloc(length + 1));
            if (row.raw == nullptr) {
                whole = false;
                break;
            }
            std::memcpy(row.raw, line, length);
            row.raw[length] = '\0';
            row.rawLength = length;
        }
        if (!AddRow(table, row)) {
            std::free(row.raw);
            whole = false;
            break;
        }
    }
    const int readError = errno != 0 ? errno : EIO;
    std::free(line);
    std::fclose(in);
    if (!whole) {
        errno = readError;
        return ReadOutcome::FAILED;
    }
    return ReadOutcome::READ;
}

// Writes the table to a temporary file beside players.dat and renames it
// over it: rows by the file order key, larger first, then the kept lines in
// their order.
bool WritePlayers(PlayerTable& table) {
    std::stable_sort(table.rows, table.rows + table.count,
                     [](const PlayerRow& a, const PlayerRow& b) {
                         if ((a.raw == nullptr) != (b.raw == nullptr)) return a.raw == nullptr;
                         if (a.raw != nullptr) return false;
                         return FileOrderKey(a.record) > FileOrderKey(b.record);
                     });
    platform::SafeFile file;
    if (!platform::safe_file_open(file, PLAYERS_FILE)) return false;
    struct stat old;
    fchmod(file.fd, stat(PLAYERS_FILE, &old) == 0 ? (old.st_mode & 07777) : 0644);
    std::FILE* out = platform::safe_file_stream(file);
    if (out == nullptr) return false;
    for (std::size_t i = 0; i < table.count; ++i) {
        const PlayerRow& row = table.rows[i];
        if (row.raw != nullptr) {
            std::fwrite(row.raw, 1, row.rawLength, out);
            std::fputc('\n', out);
        } else {
            std::fprintf(out, "%s %d %d %d\n", row.record.name, row.record.wins, row.record.losses,
                         row.record.others);
        }
    }
    return platform::safe_file_commit(file);
}

// Programs that record results in one directory at once each count theirs:
// an update reads, changes and renames the file under an advisory lock on
// the players file itself, taken again while a rename has put another file
// under the name. A missing file is created empty to be locked, and removed
// again when the update fails (PlayersLock::created). Without a lock (the
// file cannot be opened) the update goes on alone, as it would where no
// other program runs.
struct PlayersLock {
    int fd = -1;
    bool created = false;
};

PlayersLock LockPlayers() {
    for (;;) {
        PlayersLock lock;
        lock.fd = open(PLAYERS_FILE, O_RDONLY | O_CLOEXEC);
        if (lock.fd < 0 && errno == ENOENT) {
            lock.fd = open(PLAYERS_FILE, O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            lock.created = lock.fd >= 0;
            if (lock.fd < 0 && errno == EEXIST) continue;
        }
        if (lock.fd < 0) return PlayersLock{};
        int locked;
        while ((locked = flock(lock.fd, LOCK_EX)) != 0 && errno == EINTR) {
        }
        struct stat held;
        struct stat named;
        if (locked != 0 || fstat(lock.fd, &held) != 0) {
            close(lock.fd);
            return PlayersLock{};
        }
        if (stat(PLAYERS_FILE, &named) == 0 && named.st_dev == held.st_dev &&
            named.st_ino == held.st_ino)
            return lock;
        close(lock.fd);
    }
}

// Ends the update; a file created only to be locked goes again when the
// update was not written.
void UnlockPlayers(const PlayersLock& lock, bool written) {
    if (lock.fd < 0) return;
    if (lock.created && !written) unlink(PLAYERS_FILE);
    close(lock.fd);
}

void AddGame(std::int32_t& count) {
    if (count < INT32_MAX) ++count;
}

// Records of the parsed rows, for listing.
PlayerRecord* ParsedRecords(const PlayerTable& table, std::size_t& count) {
    count = 0;
    auto* records =
        static_cast<PlayerRecord*>(std::malloc((table.count + 1) * sizeof(PlayerRecord)));
    if (records == nullptr) return nullptr;
    for (std::size_t i = 0; i < table.count; ++i)
        if (table.rows[i].raw == nullptr) records[count++] = table.rows[i].record;
    return records;
}

std::int64_t Games(const PlayerRecord& r) {
    return static_cast<std::int64_t>(r.wins) + r.losses + r.others;
}

// The counts are the player's, so the program's best results are the
// player's worst scores. A row without games has no result: it comes last
// either way.
bool ProgramDidBetter(const PlayerRecord& a, const PlayerRecord& b, bool best) {
    if ((Games(a) == 0) != (Games(b) == 0)) return Games(b) == 0;
    return best ? ScoreOrderKey(a) < ScoreOrderKey(b) : ScoreOrderKey(a) > ScoreOrderKey(b);
}

} // namespace

double ScorePercentage(const PlayerRecord& r) {
    const std::int64_t games = Games(r);
    if (games == 0) return 0.0;
    return (static_cast<double>(r.wins) + 0.5 * r.others) * 100.0 / static_cast<double>(games);
}

std::int64_t ScoreOrderKey(const PlayerRecord& r) {
    const std::int64_t games = Games(r);
    if (games == 0) return 0;
    return (static_cast<std::int64_t>(r.wins) + r.others / 2) * 100 / games;
}

std::int64_t FileOrderKey(const PlayerRecord& r) {
    const std::int64_t games = Games(r);
    if (games == 0) return 0;
    return (static_cast<std::int64_t>(r.wins) + r.others / 2) / games;
}

void OpenGameLog() {
    for (int slot = 0; slot < LOG_SLOTS; ++slot) {
        char logName[sizeof LogFileName];
        char gameName[sizeof GameFileName];
        std::snprintf(logName, sizeof logName, "log.%03d", slot);
        std::snprintf(gameName, sizeof gameName, "game.%03d", slot);
        // A slot is taken only when neither of its names is there (as a file
        // or a link): the game file is appended to at the end of the game.
        struct stat info;
        if (lstat(gameName, &info) == 0) continue;
        const int fd = open(logName, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST) continue;
        // An earlier log ends here: it is complete as far as it was written.
        if (LogStream != stdout && LogStream != nullptr) std::fclose(LogStream);
        ResetLogStream();
        std::memcpy(LogFileName, logName, sizeof LogFileName);
        std::memcpy(GameFileName, gameName, sizeof GameFileName);
        std::FILE* log = fd >= 0 ? fdopen(fd, "w") : nullptr;
        if (log == nullptr) {
            const int error = errno;
            if (fd >= 0) close(fd);
            std::fprintf(stderr, "Failed to open %s for writing: %s\n", LogFileName,
                         std::strerror(error));
            return;
        }
        // Line by line, so that a log is whole however the program ends.
        setvbuf(log, nullptr, _IOLBF, 0);
        LogStream = log;
        return;
    }
    std::fprintf(stderr, "Could not create logfile, all slots occupied.\n");
    std::fprintf(stderr, "You may consider deleting or renaming your existing logfiles.\n");
}

void FinishGame(const char* resultText) {
    if (LogStream == stdout || LogStream == nullptr) return;
    std::fprintf(LogStream, "result: %s\n", resultText);
    const bool logWritten = !std::ferror(LogStream);
    if (std::fclose(LogStream) != 0 || !logWritten)
        std::printf("Cannot write to file %s\n", LogFileName);
    ResetLogStream();
    std::printf("Save to %s\n", GameFileName);
    SavePgn(GameFileName, resultText, false);
    // The opponent had the colour the program did not play.
    UpdatePlayers(OpponentName, resultText, 1 - ComputerSide);
}

bool UpdatePlayers(const char* name, const char* result, int playerSide) {
    // Rows are blank-separated fields: the key keeps no white space at all.
    char key[OPPONENT_NAME_ROOM];
    std::size_t keyLength = 0;
    for (const char* p = name; *p != '\0' && keyLength + 1 < sizeof key; ++p)
        if (!IsWhiteSpace(*p)) key[keyLength++] = *p;
    key[keyLength] = '\0';
    if (keyLength == 0) {
        std::printf("No opponent name: the result is not counted in %s.\n", PLAYERS_FILE);
        return false;
    }
    const PlayersLock lock = LockPlayers();
    PlayerTable table;
    if (ReadPlayers(table) == ReadOutcome::FAILED) {
        std::printf("Cannot read %s (%s): the result is not counted.\n", PLAYERS_FILE,
                    std::strerror(errno));
        FreeTable(table);
        UnlockPlayers(lock, false);
        return false;
    }
    PlayerRecord* row = nullptr;
    for (std::size_t i = 0; i < table.count && row == nullptr; ++i) {
        PlayerRecord& record = table.rows[i].record;
        if (table.rows[i].raw == nullptr &&
            std::strncmp(record.name, key, std::strlen(record.name)) == 0)
            row = &record;
    }
    if (row == nullptr) {
        PlayerRow added{};
        std::memcpy(added.record.name, key, keyLength + 1);
        if (!AddRow(table, added)) {
            std::printf("Cannot write to file %s\n", PLAYERS_FILE);
            FreeTable(table);
            UnlockPlayers(lock, false);
            return false;
        }
        row = &table.rows[table.count - 1].record;
    }
    // Counted from the player's side: a decisive result is a win for the
    // colour it names.
    const bool whiteWon = std::strncmp(result, "1-0", 3) == 0;
    const bool blackWon = std::strncmp(result, "0-1", 3) == 0;
    if (whiteWon || blackWon)
        AddGame(whiteWon == (playerSide == WHITE) ? row->wins : row->losses);
    else
        AddGame(row->others);
    const bool written = WritePlayers(table);
    UnlockPlayers(lock, written);
    if (!written) std::printf("Cannot write to file %s\n", PLAYERS_FILE);
    FreeTable(table);
    return written;
}

void ListPlayers(const char* order) {
    PlayerTable table;
    // A missing or unreadable file lists nothing.
    if (ReadPlayers(table) != ReadOutcome::READ) {
        FreeTable(table);
        return;
    }
    std::size_t count = 0;
    PlayerRecord* records = ParsedRecords(table, count);
    FreeTable(table);
    if (records == nullptr) return;
    if (std::strncmp(order, "score", 5) == 0 || std::strncmp(order, "reverse", 7) == 0) {
        const bool best = order[0] == 's';
        std::stable_sort(records, records + count,
                         [best](const PlayerRecord& a, const PlayerRecord& b) {
                             return ProgramDidBetter(a, b, best);
                         });
    } else if (std::strncmp(order, "name", 4) == 0) {
        std::stable_sort(records, records + count,
                         [](const PlayerRecord& a, const PlayerRecord& b) {
                             return std::strcmp(a.name, b.name) < 0;
                         });
    }
    // The pause is for a person reading: from a pipe or a file it would only
    // take the first character of the next line.
    const bool paging = isatty(STDIN_FILENO) != 0;
    for (std::size_t i = 0; i < count; ++i) {
        const PlayerRecord& r = records[i];
        std::printf("%s %2.0f%% %d %d %d\n", r.name, ScorePercentage(r), r.wins, r.losses,
                    r.others);
        if (paging && (i + 1) % ROWS_BEFORE_PAUSE == 0) {
            std::printf("[Type a character to continue.]");
            std::fflush(stdout);
            TakeConsoleCharacter();
        }
    }
    std::fflush(stdout);
    std::free(records);
}

void PrintListHelp() {
    std::printf("name    - list known players alphabetically\n");
    std::printf("score   - list by Quarn best result first \n");
    std::printf("reverse - list by Quarn worst result first\n");
}

// ---------------------------------------------------------------------------
// Console commands

LineResult CmdName(const ConsoleLine& line) {
    LineResult result = SendsLine(line);
    SetOpponentName(line.arg);
    OpenGameLog();
    return result;
}

// The game is over: the engine learns from the result when so configured,
// and a game against a named opponent is logged and counted.
LineResult CmdResult(const ConsoleLine& line) {
    LineResult result = SendsLine(line);
    result.breaksGame = GameBreak::ENDED;
    FinishGame(line.arg);
    return result;
}

LineResult CmdList(const ConsoleLine& line) {
    if (line.arg[0] == '?')
        PrintListHelp();
    else
        ListPlayers(line.arg[0] == '\0' ? "rscore" : line.arg);
    return LineResult{};
}

LineResult CmdRating(const ConsoleLine& line) {
    long checked = 0;
    if (CheckArguments() && (!WholeNumber(line.arg, INT_MIN, INT_MAX, &checked) ||
                             !WholeNumber(line.arg2, INT_MIN, INT_MAX, &checked))) {
        BadArgument(line, "ratings", "rating MINE OPPONENTS: two whole numbers");
        return LineResult{};
    }
    ComputerRating = IntegerValue(line.arg);
    OpponentRating = IntegerValue(line.arg2);
    std::fprintf(LogStream, "my rating = %d, opponent rating = %d\n", ComputerRating,
                 OpponentRating);
    return LineResult{};
}

} // namespace frontend

#include "platform/safe_file.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Attempts at a free temporary name before giving up.
constexpr int NAME_ATTEMPTS = 100;

// The temporary files a signal must remove. A writer claims a slot, copies
// its path in and arms it once the file exists; the handler reads only armed
// slots. More writers at once than slots go on without that cleanup.
constexpr int SLOT_COUNT = 8;
constexpr int SLOT_FREE = 0;
constexpr int SLOT_CLAIMED = 1;
constexpr int SLOT_ARMED = 2;

struct Slot {
    std::atomic<int> state;
    char path[SAFE_FILE_PATH_SIZE];
};

static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads the slots");

Slot slots[SLOT_COUNT];

constexpr int ENDING_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int SIGNAL_COUNT = int(sizeof ENDING_SIGNALS / sizeof ENDING_SIGNALS[0]);

// What each signal did before the handler; written only while the handler
// is not installed, under the mutex with the count of claimed slots.
struct sigaction previous[SIGNAL_COUNT];
bool installed[SIGNAL_COUNT];
std::mutex install_mutex;
int claimed_count = 0;

// Only async-signal-safe calls from here to the end of the handler.
void remove_temporaries() {
    for (Slot& slot : slots)
        if (slot.state.load(std::memory_order_acquire) == SLOT_ARMED) unlink(slot.path);
}

bool is_default(const struct sigaction& action) {
    return (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == SIG_DFL;
}

void on_ending_signal(int signal, siginfo_t* info, void* context) {
    const int saved_errno = errno;
    int i = 0;
    while (i < SIGNAL_COUNT && ENDING_SIGNALS[i] != signal)
        i++;
    if (i == SIGNAL_COUNT) return;
    const struct sigaction& before = previous[i];
    if (is_default(before)) {
        remove_temporaries();
        struct sigaction restored {};
        restored.sa_handler = SIG_DFL;
        sigemptyset(&restored.sa_mask);
        sigaction(signal, &restored, nullptr);
        raise(signal); // delivered when the handler returns
    } else {
        if ((before.sa_flags & SA_SIGINFO) != 0) {
            before.sa_sigaction(signal, info, context);
        } else {
            before.sa_handler(signal);
        }
        // A handler that ends the process puts the default back and raises
        // the signal again, which is delivered when this one returns.
        struct sigaction now;
        sigset_t pending;
        if (sigaction(signal, nullptr, &now) == 0 && is_default(now) && sigpending(&pending) == 0 &&
            sigismember(&pending, signal) == 1)
            remove_temporaries();
    }
    errno = saved_errno;
}

bool is_handler(const struct sigaction& action) {
    return (action.sa_flags & SA_SIGINFO) != 0 && action.sa_sigaction == on_ending_signal;
}

void install_handler() {
    for (int i = 0; i < SIGNAL_COUNT; i++) {
        installed[i] = false;
        if (sigaction(ENDING_SIGNALS[i], nullptr, &previous[i]) != 0) continue;
        // An ignored signal ends nothing.
        if ((previous[i].sa_flags & SA_SIGINFO) == 0 && previous[i].sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_sigaction = on_ending_signal;
        if (is_default(previous[i])) {
            sigemptyset(&action.sa_mask);
            // The other threads block in reads that must not fail with EINTR.
            action.sa_flags = SA_SIGINFO | SA_RESTART;
        } else {
            // The previous handler runs as it was installed.
            action.sa_mask = previous[i].sa_mask;
            action.sa_flags = previous[i].sa_flags | SA_SIGINFO;
        }
        installed[i] = sigaction(ENDING_SIGNALS[i], &action, nullptr) == 0;
    }
}

void restore_handler() {
    for (int i = 0; i < SIGNAL_COUNT; i++) {
        struct sigaction current;
        if (installed[i] && sigaction(ENDING_SIGNALS[i], nullptr, &current) == 0 &&
            is_handler(current))
            sigaction(ENDING_SIGNALS[i], &previous[i], nullptr);
        installed[i] = false;
    }
}

// A free slot, claimed, or -1; the first claimed slot installs the handler.
int claim_slot() {
    for (int i = 0; i < SLOT_COUNT; i++) {
        int expected = SLOT_FREE;
        if (!slots[i].state.compare_exchange_strong(expected, SLOT_CLAIMED)) continue;
        const std::lock_guard<std::mutex> hold(install_mutex);
        if (claimed_count++ == 0) install_handler();
        return i;
    }
    return -1;
}

void arm_slot(int slot, const char* path) {
    if (slot < 0) return;
    std::memcpy(slots[slot].path, path, std::strlen(path) + 1);
    slots[slot].state.store(SLOT_ARMED, std::memory_order_release);
}

// After the file is renamed or removed; the last one puts the previous
// dispositions back.
void release_slot(int& slot) {
    if (slot < 0) return;
    slots[slot].state.store(SLOT_FREE, std::memory_order_release);
    slot = -1;
    const std::lock_guard<std::mutex> hold(install_mutex);
    if (--claimed_count == 0) restore_handler();
}

bool fail(SafeFile& file, SafeFileStep step, int error) {
    file.failed_step = step;
    file.error = error;
    return false;
}

// Closes the stream or the descriptor; errno of a failure, 0 for none.
int close_file(SafeFile& file) {
    int error = 0;
    if (file.stream != nullptr) {
        if (std::fclose(file.stream) != 0) error = errno;
    } else if (file.fd >= 0 && close(file.fd) != 0) {
        error = errno;
    }
    file.stream = nullptr;
    file.fd = -1;
    return error;
}

// The digits at text as a number, up to a character that is not one; false
// for no digits or too many.
bool read_digits(const char*& text, long& number) {
    number = 0;
    const char* start = text;
    while (*text >= '0' && *text <= '9' && text - start < 9)
        number = number * 10 + (*text++ - '0');
    return text > start && !(*text >= '0' && *text <= '9');
}

} // namespace

bool safe_file_open(SafeFile& file, const char* target) {
    file.fd = -1;
    file.stream = nullptr;
    file.slot = -1;
    file.temporary[0] = '\0';
    const std::size_t length = std::strlen(target);
    if (length >= sizeof file.target) return fail(file, SAFE_FILE_OPEN, ENAMETOOLONG);
    std::memcpy(file.target, target, length + 1);
    file.slot = claim_slot();
    for (int attempt = 0; attempt < NAME_ATTEMPTS; attempt++) {
        const int written = std::snprintf(file.temporary, sizeof file.temporary, "%s.tmp-%ld-%d",
                                          target, static_cast<long>(getpid()), attempt);
        if (written < 0 || written >= int(sizeof file.temporary)) {
            release_slot(file.slot);
            return fail(file, SAFE_FILE_OPEN, ENAMETOOLONG);
        }
        file.fd = open(file.temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (file.fd >= 0 || errno != EEXIST) break;
    }
    if (file.fd < 0) {
        const int error = errno;
        release_slot(file.slot);
        return fail(file, SAFE_FILE_OPEN, error);
    }
    arm_slot(file.slot, file.temporary);
    return true;
}

std::FILE* safe_file_stream(SafeFile& file) {
    if (file.stream == nullptr && file.fd >= 0) {
        file.stream = fdopen(file.fd, "w");
        if (file.stream == nullptr) {
            const int error = errno;
            safe_file_discard(file);
            fail(file, SAFE_FILE_STREAM, error);
        }
    }
    return file.stream;
}

bool safe_file_write(SafeFile& file, const void* data, std::size_t size) {
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    while (size > 0) {
        const ssize_t n = write(file.fd, bytes, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            safe_file_discard(file);
            return fail(file, SAFE_FILE_WRITE, error);
        }
        bytes += n;
        size -= std::size_t(n);
    }
    return true;
}

bool safe_file_commit(SafeFile& file) {
    bool ok = true;
    if (file.stream != nullptr && (std::fflush(file.stream) != 0 || std::ferror(file.stream) != 0))
        ok = fail(file, SAFE_FILE_WRITE, errno);
    if (ok && fsync(file.fd) != 0) ok = fail(file, SAFE_FILE_FSYNC, errno);
    const int close_error = close_file(file);
    if (ok && close_error != 0) ok = fail(file, SAFE_FILE_CLOSE, close_error);
    struct stat status;
    if (ok && stat(file.target, &status) == 0 && !S_ISREG(status.st_mode))
        ok = fail(file, SAFE_FILE_RENAME, S_ISDIR(status.st_mode) ? EISDIR : EPERM);
    if (ok && std::rename(file.temporary, file.target) != 0)
        ok = fail(file, SAFE_FILE_RENAME, errno);
    if (!ok) unlink(file.temporary);
    file.temporary[0] = '\0';
    release_slot(file.slot);
    return ok;
}

void safe_file_discard(SafeFile& file) {
    close_file(file);
    if (file.temporary[0] != '\0') unlink(file.temporary);
    file.temporary[0] = '\0';
    release_slot(file.slot);
}

const char* safe_file_call(SafeFileStep step) {
    static const char* const CALLS[] = {"open", "fdopen", "write", "fsync", "close", "rename"};
    return CALLS[step];
}

void safe_file_remove_stale(const char* target) {
    const char* slash = std::strrchr(target, '/');
    char directory[SAFE_FILE_PATH_SIZE];
    char prefix[SAFE_FILE_PATH_SIZE];
    const int kept = slash == nullptr ? 0 : int(slash - target) + 1;
    const int length = std::snprintf(directory, sizeof directory, "%.*s", kept, target);
    if (length < 0 || length >= int(sizeof directory)) return;
    if (kept == 0) std::snprintf(directory, sizeof directory, ".");
    const int prefix_length = std::snprintf(prefix, sizeof prefix, "%s.tmp-", target + kept);
    if (prefix_length < 0 || prefix_length >= int(sizeof prefix)) return;
    DIR* listing = opendir(directory);
    if (listing == nullptr) return;
    const int dir_fd = dirfd(listing);
    while (const dirent* item = readdir(listing)) {
        if (std::strncmp(item->d_name, prefix, std::size_t(prefix_length)) != 0) continue;
        const char* rest = item->d_name + prefix_length;
        long pid = 0;
        long attempt = 0;
        if (!read_digits(rest, pid) || *rest++ != '-' || !read_digits(rest, attempt) ||
            *rest != '\0' || pid <= 0 || pid == long(getpid()))
            continue;
        if (kill(pid_t(pid), 0) == 0 || errno != ESRCH) continue;
        struct stat status;
        if (fstatat(dir_fd, item->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(status.st_mode))
            continue;
        unlinkat(dir_fd, item->d_name, 0);
    }
    closedir(listing);
}

} // namespace platform

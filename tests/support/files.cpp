/*
 * Reads and writes whole files as raw bytes, creates and removes temporary directories, moves the
 * process into one and back, and records what an action prints. The working directory and
 * descriptors 1 and 2 belong to the whole process, so entering a directory must be paired with
 * leaving it, and other threads notice both kinds of change while they last.
 */
#include "tests/support/files.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <ftw.h>
#include <sstream>
#include <unistd.h>

namespace test_support {

namespace {

int remove_entry(const char* path, const struct stat*, int, struct FTW*) {
    std::remove(path);
    // Returning 0 whatever remove gave keeps the walk going past an entry that cannot be removed.
    return 0;
}

} // namespace

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

std::string make_scratch_dir(const std::string& tag) {
    std::string pattern = "/tmp/quarn-" + tag + "-XXXXXX";
    // mkdtemp replaces the six X characters in place, so pattern then holds the real name.
    if (mkdtemp(pattern.data()) == nullptr) return "";
    return pattern;
}

void remove_tree(const std::string& dir) {
    if (dir.empty()) return;
    // Deepest first, and links are removed, never followed.
    nftw(dir.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

std::vector<std::string> list_dir(const std::string& dir, bool dot_names) {
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return names;
    while (const dirent* entry = readdir(d))
        if (entry->d_name[0] != '.' || (dot_names && std::strcmp(entry->d_name, ".") != 0 &&
                                        std::strcmp(entry->d_name, "..") != 0))
            names.push_back(entry->d_name);
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

bool enter_scratch_dir(WorkingDir& work, const std::string& tag) {
    char home[4096];
    if (getcwd(home, sizeof home) == nullptr) return false;
    work.home = home;
    work.dir = make_scratch_dir(tag);
    return !work.dir.empty() && chdir(work.dir.c_str()) == 0;
}

bool leave_scratch_dir(WorkingDir& work) {
    // The directory is removed only after the process has left it; when the change back fails, it
    // is kept.
    if (chdir(work.home.c_str()) != 0) return false;
    remove_tree(work.dir);
    return true;
}

std::string repeat(const std::string& text, int times) {
    std::string all;
    for (int i = 0; i < times; i++)
        all += text;
    return all;
}

std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    // Advancing by one character counts overlaps: "aa" in "aaa" is found at 0 and 1, giving 2.
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

CapturedOutput capture_output(const std::string& dir, const std::function<bool()>& action) {
    const std::string out_path = dir + "/out.txt";
    const std::string err_path = dir + "/err.txt";
    // Text buffered earlier is flushed first so that it goes to the real output and not into the
    // capture files.
    std::fflush(stdout);
    std::fflush(stderr);
    const int saved_out = dup(1);
    const int saved_err = dup(2);
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    dup2(err, 2);
    CapturedOutput captured;
    captured.ok = action();
    // The action's buffered text must reach the files before descriptors 1 and 2 are switched
    // back, or it would appear on the real output and be missing from the result.
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(saved_out, 1);
    dup2(saved_err, 2);
    close(saved_out);
    close(saved_err);
    close(out);
    close(err);
    captured.out = read_file(out_path);
    captured.err = read_file(err_path);
    unlink(out_path.c_str());
    unlink(err_path.c_str());
    return captured;
}

} // namespace test_support

/*
 * Small file helpers for tests: whole-file reading and writing, sorted directory listings, and
 * scratch directories under /tmp. Entering a scratch directory remembers the previous working
 * directory, and leaving it goes back there before deleting the tree, so the two calls belong in
 * pairs.
 */
#include "tests/support/files.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <ftw.h>
#include <sstream>
#include <unistd.h>

namespace test_support {

namespace {

int remove_entry(const char* path, const struct stat*, int, struct FTW*) {
    std::remove(path);
    // Zero keeps the walk going, so one entry that cannot be removed does not spare the rest.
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
    // readdir promises no order; sorting makes the lists comparable.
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
    // If the way back fails, the tree is kept, since it is still the working directory.
    if (chdir(work.home.c_str()) != 0) return false;
    remove_tree(work.dir);
    return true;
}

} // namespace test_support

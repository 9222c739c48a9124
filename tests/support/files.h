// Small file helpers for tests: whole files read and written as bytes, and
// scratch directories that are removed with everything in them.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace test_support {

// The file's bytes; "" when it is missing or cannot be read.
std::string read_file(const std::string& path);

// The text times times over.
std::string repeat(const std::string& text, int times);

// How often part stands in the text, overlaps counted.
std::size_t count_of(const std::string& text, const std::string& part);

// Replaces the file's contents with the bytes (creating it when missing).
void write_file(const std::string& path, const std::string& bytes);

// A fresh directory "/tmp/quarn-<tag>-XXXXXX"; "" when none could be made.
std::string make_scratch_dir(const std::string& tag);

// Removes the directory and everything below it.
void remove_tree(const std::string& dir);

// Names in the directory, sorted, without "." and ".."; with dot_names
// false also without any other name that begins with a dot.
std::vector<std::string> list_dir(const std::string& dir, bool dot_names = false);

// A scratch directory that lives as long as the record; dir is empty when
// it could not be made.
struct ScratchDir {
    std::string dir;

    explicit ScratchDir(const std::string& tag) : dir(make_scratch_dir(tag)) {}
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    ~ScratchDir() { remove_tree(dir); }

    std::string path(const std::string& name) const { return dir + "/" + name; }
    std::vector<std::string> files() const { return list_dir(dir); }
};

// A scratch directory made the working directory for a while.
struct WorkingDir {
    std::string dir;  // the scratch directory
    std::string home; // the working directory before it
};

// Makes a scratch directory and changes into it; false when either fails.
bool enter_scratch_dir(WorkingDir& work, const std::string& tag);

// Changes back to the former working directory and removes the scratch
// directory; false when the change back fails.
bool leave_scratch_dir(WorkingDir& work);

// What an action printed on standard output and on standard error (kept
// meanwhile in files of the directory, removed afterwards), and its result.
struct CapturedOutput {
    bool ok = false;
    std::string out;
    std::string err;
};
CapturedOutput capture_output(const std::string& dir, const std::function<bool()>& action);

} // namespace test_support

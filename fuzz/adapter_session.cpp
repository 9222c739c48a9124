/*
 * Plays one adapter session per call: the ini text goes into a scratch file, the front-end text
 * into a pipe, and session runs the options, handshake, book and event loop against a fake engine
 * thread. Where the adapter would end the process, control jumps back into run_guarded, so
 * run_adapter_session owns the descriptors and releases them afterwards. adapter_session_init must
 * have set the shared path and null descriptor first.
 */
#include "fuzz/adapter_session.h"

#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include "adapter/book.h"
#include "adapter/event_loop.h"
#include "adapter/io.h"
#include "adapter/options.h"
#include "adapter/shutdown.h"
#include "adapter/startup.h"
#include "fuzz/fake_engine.h"
#include "fuzz/fuzz_support.h"

namespace fuzz {

namespace {

std::string ini_path;
int null_out = -1;

struct Run {
    FakeEngine engine;
    int xboard_in = -1;
};

void session(void* context) {
    Run& run = *static_cast<Run*>(context);
    adapter::options_defaults();
    adapter::option_store("OptionFile", ini_path.c_str());
    adapter::parse_option(run.engine.adapter_in, run.engine.adapter_out);
    adapter::book_reset();
    // Tested only now, because the ini file read by parse_option may have changed it.
    if (adapter::option_bool("Book"))
        adapter::book_open(adapter::option_get("BookFile"), adapter::option_bool("BookLearn"));
    adapter::adapter_step(run.xboard_in, null_out);
}

} // namespace

void adapter_session_init() {
    silence_streams();
    fake_engine_init();
    adapter::fuzz_exit_hook = jump_out;
    ini_path = scratch_path("viduruveda.ini");
    null_out = open("/dev/null", O_WRONLY);
    if (null_out < 0) std::abort();
}

void run_adapter_session(const std::string& ini, const std::string& input) {
    if (!write_file(ini_path, reinterpret_cast<const uint8_t*>(ini.data()), ini.size()))
        std::abort();
    Run run;
    int xboard[2];
    if (pipe(xboard) != 0) std::abort();
    // The input fits the pipe (callers keep it short), so this never blocks.
    fcntl(xboard[1], F_SETPIPE_SZ, 1 << 20);
    std::size_t written = 0;
    while (written < input.size()) {
        ssize_t n = write(xboard[1], input.data() + written, input.size() - written);
        if (n <= 0) std::abort();
        written += std::size_t(n);
    }
    // With the write end closed, the adapter reads end of input after the last byte.
    close(xboard[1]);
    run.xboard_in = xboard[0];
    fake_engine_start(run.engine);
    run_guarded(session, &run);
    fake_engine_stop(run.engine);
    close(run.xboard_in);
    adapter::book_reset();
}

} // namespace fuzz

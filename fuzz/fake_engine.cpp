/*
 * Stands in for a UCI engine on a thread of its own, joined to the adapter by two pipes. The
 * thread reads command lines, keeps the current position with the real engine's board code, and
 * answers a search with a legal move without searching. An illegal move in a position line, or a
 * search on a position the engine refused, aborts the process with a message. The one-time setup
 * must come before the first start, and each start is paired with a stop that ends and joins the
 * thread.
 */
#include "fuzz/fake_engine.h"

#include <csetjmp>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "engine/board.h"
#include "engine/make_move.h"
#include "engine/movegen.h"
#include "engine/options.h"
#include "engine/uci_loop.h"
#include "engine/util.h"

namespace fuzz {

namespace {

// Only the fake engine's thread runs engine code in these targets.
thread_local std::jmp_buf* refusal_jump = nullptr;

// Engine code that wants to end the process comes here. While set_position has a jump armed,
// control returns to its setjmp; at other times the process really exits.
[[noreturn]] void engine_refused(int status) {
    if (refusal_jump == nullptr) _exit(status);
    std::longjmp(*refusal_jump, 1);
}

// Bytes read beyond the last line handed out stay in pending, which may hold several lines or part
// of one.
struct Reader {
    int fd;
    std::string pending;
};

// Serves lines already buffered before it blocks in read. False means end of input or a read
// error; an unfinished last line is then dropped.
bool read_line(Reader& reader, std::string& line) {
    for (;;) {
        std::size_t end = reader.pending.find('\n');
        if (end != std::string::npos) {
            line = reader.pending.substr(0, end);
            reader.pending.erase(0, end + 1);
            return true;
        }
        char buffer[4096];
        ssize_t n = read(reader.fd, buffer, sizeof buffer);
        if (n <= 0) return false;
        reader.pending.append(buffer, std::size_t(n));
    }
}

void send(int fd, const std::string& text) {
    std::string line = text + "\n";
    // A closed reader means the run is over; SIGPIPE is ignored.
    if (write(fd, line.data(), line.size()) < 0) return;
}

// What lasts from one command to the next: the board, and for a refused position the line that
// caused it, kept for the message in best_move.
struct Position {
    engine::EngineBoard board;
    bool refused = false;
    std::string refused_line;
    unsigned pick = 0; // varies the move chosen among the legal ones
};

// A refused position is only recorded here; it becomes fatal when a search is asked for on it. A
// later position that is accepted clears the mark.
void set_position(Position& position, const std::string& line) {
    std::string text = line;
    std::size_t moves = text.find(" moves ");
    std::string move_list = moves == std::string::npos ? "" : text.substr(moves + 7);
    // The moves are cut off so that the FEN reader sees only its own text: "position startpos
    // moves e2e4 e7e5" leaves "position startpos" and the list "e2e4 e7e5".
    if (moves != std::string::npos) text.erase(moves);
    std::jmp_buf jump;
    // The buffer lives in this stack frame, so the pointer is cleared on both ways out; a jump
    // after the return would land in a dead frame.
    refusal_jump = &jump;
    if (setjmp(jump) != 0) {
        refusal_jump = nullptr;
        position.refused = true;
        position.refused_line = line;
        return;
    }
    std::size_t fen = text.find("fen ");
    engine::board_from_fen(position.board,
                           fen == std::string::npos ? engine::START_FEN : text.c_str() + fen + 4);
    refusal_jump = nullptr;
    position.refused = false;
    char* save = nullptr;
    for (char* word = strtok_r(move_list.data(), " ", &save); word != nullptr;
         word = strtok_r(nullptr, " ", &save)) {
        uint16_t move = engine::move_from_text(word, position.board);
        // Each word is judged on the board as the earlier moves left it, so the order of the list
        // matters.
        if (move == engine::MOVE_NONE || !engine::move_is_legal(move, position.board)) {
            // The real engine would stop at this move and search the wrong position.
            std::string message = "fake engine: the adapter sent a move that is not legal (" +
                                  std::string(word) + "): " + line + "\n";
            if (write(2, message.data(), message.size()) < 0) {
            }
            std::abort();
        }
        engine::UndoRecord undo;
        engine::make_move(position.board, move, undo);
    }
}

std::string best_move(Position& position) {
    if (position.refused) {
        // Straight to descriptor 2: the C stream stderr is silenced.
        std::string message = "fake engine: the adapter sent a position the engine refuses: " +
                              position.refused_line + "\n";
        if (write(2, message.data(), message.size()) < 0) {
        }
        std::abort();
    }
    engine::MoveList list;
    engine::gen_legal_move_list(list, position.board);
    // Mate or stalemate: there is no move to name, and no info line goes ahead of the answer.
    if (list.count == 0) return "bestmove 0000";
    char best[8];
    char reply[8];
    // The counter runs on across searches and positions within one thread: with 20 legal moves,
    // counts 0 and 20 both pick the first. A new thread starts again from 0, so the choice is
    // repeatable.
    uint16_t move = list.moves[position.pick++ % unsigned(list.count)];
    engine::move_to_text(move, position.board, best, sizeof best);
    engine::UndoRecord undo;
    // The move is made only to find a legal reply for the "pv" and "ponder" texts, and is unmade
    // below so that the board stays as the position line set it.
    engine::make_move(position.board, move, undo);
    engine::MoveList replies;
    engine::gen_legal_move_list(replies, position.board);
    std::string answer = std::string("info depth 1 score cp 12 nodes 20 pv ") + best;
    std::string result = std::string("bestmove ") + best;
    if (replies.count > 0) {
        engine::move_to_text(replies.moves[0], position.board, reply, sizeof reply);
        answer += std::string(" ") + reply;
        result += std::string(" ponder ") + reply;
    }
    engine::unmake_move(position.board, move, undo);
    return answer + "\n" + result;
}

// The thread's body, which runs until its input ends. A line that matches no branch, such as
// "setoption", is ignored.
void* serve(void* context) {
    FakeEngine& engine = *static_cast<FakeEngine*>(context);
    Reader reader{engine.engine_in, ""};
    Position* position = new Position;
    engine::board_from_fen(position->board, engine::START_FEN);
    bool held = false; // a "go ponder" or "go infinite" is waiting for its end
    std::string line;
    while (read_line(reader, line)) {
        if (line == "uci") {
            send(engine.engine_out, "id name Fake Engine\nid author fuzz\n"
                                    "option name Hash type spin default 16 min 1 max 1024\n"
                                    "option name Ponder type check default false\n"
                                    "option name OwnBook type check default false\n"
                                    "option name UCI_Chess960 type check default false\n"
                                    "uciok");
        } else if (line == "isready") {
            send(engine.engine_out, "readyok");
        } else if (line.compare(0, 9, "position ") == 0) {
            set_position(*position, line);
        } else if (line.compare(0, 3, "go ") == 0 || line == "go") {
            held = line.find(" ponder") != std::string::npos ||
                   line.find(" infinite") != std::string::npos;
            if (!held) send(engine.engine_out, best_move(*position));
        } else if (line == "stop" || line == "ponderhit") {
            // A "stop" with no search held gets no answer; its "go" was already answered, and a
            // second bestmove would be one too many.
            if (held) send(engine.engine_out, best_move(*position));
            held = false;
        }
    }
    delete position;
    return nullptr;
}

} // namespace

void fake_engine_init() {
    std::signal(SIGPIPE, SIG_IGN);
    engine::set_exit_handler(engine_refused);
    engine::engine_build_tables();
    engine::option_set_value("OwnBook", "false");
    engine::option_set_value("Hash", "4");
    engine::engine_first_init();
}

// The thread keeps a pointer to this struct, so the struct must stay in place until
// fake_engine_stop. All four descriptors belong to it and are closed there.
void fake_engine_start(FakeEngine& engine) {
    int to_engine[2];
    int from_engine[2];
    if (pipe(to_engine) != 0 || pipe(from_engine) != 0) std::abort();
    engine.engine_in = to_engine[0];
    engine.adapter_out = to_engine[1];
    engine.adapter_in = from_engine[0];
    engine.engine_out = from_engine[1];
    if (pthread_create(&engine.thread, nullptr, serve, &engine) != 0) std::abort();
    engine.running = true;
}

void fake_engine_stop(FakeEngine& engine) {
    if (!engine.running) return;
    // Closing the read end first makes a thread blocked on a full pipe fail its write and go on to
    // read the end of its input.
    close(engine.adapter_in);  // its answers go nowhere now
    close(engine.adapter_out); // and its input ends
    pthread_join(engine.thread, nullptr);
    // The thread's own ends are closed only after the join, since it may use them until then.
    close(engine.engine_in);
    close(engine.engine_out);
    engine.running = false;
}

} // namespace fuzz

#include "engine/uci_loop.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/attacks.h"
#include "engine/board.h"
#include "engine/evaluation.h"
#include "engine/hash_table.h"
#include "engine/io.h"
#include "engine/make_move.h"
#include "engine/material.h"
#include "engine/movegen.h"
#include "engine/options.h"
#include "engine/own_book.h"
#include "engine/pawns.h"
#include "engine/search_driver.h"
#include "engine/search_state.h"
#include "engine/time_control.h"
#include "engine/util.h"

namespace engine {

bool initialised = false;
bool searching = false;
bool delay_best_move = false;
bool pending_delay = false;
EngineBoard game_board;

namespace {

constexpr int LINE_SIZE = 65536;
// Key-history entries kept free for the search below the game position (its
// deepest line plus the quiescence plies beyond it).
constexpr int SEARCH_HISTORY_ROOM = 2 * MAX_HEIGHT;

// A search reads commands from inside a "go" (poll_input), so lines are read
// at most two levels deep; each level has its own buffer.
char line_buffers[2][LINE_SIZE];
int line_depth = 0;

char go_buffer[LINE_SIZE];
// A "position" is read here first, so that a refused one leaves the game
// board as it was.
EngineBoard position_board;

bool idle() {
    return !searching && !delay_best_move;
}

bool begins_with(const char* line, const char* prefix) {
    return std::strncmp(line, prefix, std::strlen(prefix)) == 0;
}

// Integer argument of a "go" keyword: the leading number, held to 0..INT_MAX.
// A negative time, depth or count is a limit already used up, not an absent
// one: read as 0, it makes the search answer at once with what it found.
int go_integer(const char* token) {
    long value = std::strtol(token, nullptr, 10);
    if (value > INT_MAX) return INT_MAX;
    if (value < 0) return 0;
    return int(value);
}

// The node count of "go nodes", held to 0..LLONG_MAX as go_integer.
long long go_count(const char* token) {
    long long value = std::strtoll(token, nullptr, 10);
    return value < 0 ? 0 : value;
}

// Whether a word is a keyword's number: a digit, after a sign at most.
bool is_number(const char* token) {
    if (token == nullptr) return false;
    if (*token == '-' || *token == '+') ++token;
    return *token >= '0' && *token <= '9';
}

void handle_debug(char*) {}

void handle_go(char* line) {
    if (!idle()) return;
    engine_first_init();
    if (!parse_go(line)) return;
    searching = true;
    delay_best_move = false;
    run_search(game_board);
    update_search_clock();
    searching = false;
    delay_best_move = pending_delay;
    if (!pending_delay) send_best_move();
}

// A bare "go" asks for a search without limits, as "go infinite" does.
void handle_bare_go(char*) {
    char infinite[] = "go infinite";
    handle_go(infinite);
}

void handle_isready(char*) {
    if (idle()) engine_first_init();
    send_line("readyok");
}

void handle_ponderhit(char*) {
    if (searching) {
        search_limits.infinite = false;
        pending_delay = false;
    } else if (delay_best_move) {
        send_best_move();
        delay_best_move = false;
    }
}

// A very long game fills the key history; make_move then drops its older
// half. Doing that here, before the search, keeps the search's make/unmake
// pairs balanced. The repetition test never looks back further than the
// half-move clock, and beyond a clock of 100 the position is drawn anyway.
void keep_search_room() {
    EngineBoard& board = game_board;
    if (board.history_size <= KEY_HISTORY_SIZE - SEARCH_HISTORY_ROOM) return;
    const int keep = KEY_HISTORY_SIZE / 2;
    std::memmove(board.key_history, board.key_history + (board.history_size - keep),
                 keep * sizeof board.key_history[0]);
    board.history_size = keep;
}

// Applies the moves of a "position" line. A move text that does not parse or
// an illegal move ends the list there, so the board always holds the position
// after the last accepted move.
void apply_position_moves(const char* text) {
    while (*text != '\0') {
        char move_text[6];
        int length = 0;
        while (length < 4 && text[length] != '\0') {
            move_text[length] = text[length];
            ++length;
        }
        if (length < 4) return;
        if (text[4] != ' ' && text[4] != '\0') {
            move_text[4] = text[4];
            length = 5;
        }
        move_text[length] = '\0';
        text += length;

        std::uint16_t move = move_from_text(move_text, game_board);
        if (move == MOVE_NONE || !move_is_legal(move, game_board)) return;
        UndoRecord undo;
        make_move(game_board, move, undo);

        while (*text == ' ')
            ++text;
    }
}

void handle_position(char* line) {
    if (!idle()) return;
    engine_first_init();
    char* fen = std::strstr(line, "fen ");
    char* moves = std::strstr(line, "moves ");
    if (fen != nullptr && moves != nullptr) moves[-1] = '\0';
    FenFault fault;
    if (!board_read_fen(position_board, fen != nullptr ? fen + 4 : START_FEN,
                        option_check(OPTION_CHESS960), fault)) {
        // A client's mistake costs it this line, not its engine.
        if (fault.pos < 0)
            send_line("info string position refused: illegal position (%s)", fault.what);
        else
            send_line("info string position refused: bad FEN at pos %d (%s)", fault.pos,
                      fault.what);
        return;
    }
    board_duplicate(game_board, position_board);
    if (moves != nullptr) apply_position_moves(moves + 6);
    keep_search_room();
}

void handle_quit(char*) {
    engine_exit(0);
}

void handle_setoption(char* line) {
    if (!idle()) return;
    char* name = std::strstr(line, "name ");
    char* value = std::strstr(line, "value ");
    if (name == nullptr) return;
    // A button's line has no value part: the name runs to the end of the line.
    if (value == nullptr) {
        if (option_is_button(name + 5)) option_setoption(name + 5, nullptr);
        return;
    }
    if (name >= value) return;
    // "value " cannot begin inside "name ", so the blank before it is at or after name + 4.
    value[-1] = '\0';
    name += 5;
    value += 6;
    option_setoption(name, value);
}

void handle_stop(char*) {
    if (searching) {
        search_status.stop_requested = true;
        pending_delay = false;
    } else if (delay_best_move) {
        send_best_move();
        delay_best_move = false;
    }
}

void handle_uci(char*) {
    send_line("id name Quarn Chess " QUARN_VERSION);
    send_line("id author Quarn Chess team");
    option_print_all();
    send_line("uciok");
}

void handle_ucinewgame(char*) {
    if (idle() && initialised) table_clear();
}

void handle_hashon(char*) {
    hash_enabled = true;
}

void handle_hashoff(char*) {
    hash_enabled = false;
}

enum MatchKind { PREFIX, EXACT };

struct UciCommand {
    const char* text;
    MatchKind match;
    void (*handler)(char* line);
};

// Tried in order; the first match decides. Exact matches fail on trailing
// blanks or a carriage return, as peers send bare lines.
const UciCommand uci_commands[] = {
    {"debug ", PREFIX, handle_debug},
    {"go ", PREFIX, handle_go},
    {"go", EXACT, handle_bare_go},
    {"isready", EXACT, handle_isready},
    {"ponderhit", EXACT, handle_ponderhit},
    {"position ", PREFIX, handle_position},
    {"quit", EXACT, handle_quit},
    {"setoption ", PREFIX, handle_setoption},
    {"stop", EXACT, handle_stop},
    {"uci", EXACT, handle_uci},
    {"ucinewgame", EXACT, handle_ucinewgame},
    {"hashon", EXACT, handle_hashon},
    {"hashoff", EXACT, handle_hashoff},
    {nullptr, EXACT, nullptr},
};

} // namespace

void engine_build_tables() {
    random_seed_from_time();
    option_reset_all();
    init_square_tables();
    init_piece_tables();
    init_pawn_bit_tables();
    init_distance_table();
    init_attack_tables();
    init_castle_key_combos();
    table_reset_record();
    book_reset();
    set_line_server(uci_step);
}

void engine_thread_main(int in_fd, int out_fd) {
    uci_open_streams(in_fd, out_fd);
    engine_build_tables();
    uci_loop();
}

void uci_loop() {
    initialised = false;
    searching = false;
    pending_delay = false;
    delay_best_move = false;
    reset_search_state();
    board_from_fen(game_board, START_FEN, option_check(OPTION_CHESS960));
    for (;;)
        uci_step();
}

void uci_step() {
    if (line_depth >= 2) engine_fatal("uci_step(): commands nested too deeply\n");
    char* line = line_buffers[line_depth];
    ++line_depth;
    read_line_or_exit(line, LINE_SIZE);
    uci_handle_line(line);
    --line_depth;
}

void uci_handle_line(char* line) {
    for (const UciCommand* command = uci_commands; command->text != nullptr; ++command) {
        bool matched = command->match == PREFIX ? begins_with(line, command->text)
                                                : std::strcmp(line, command->text) == 0;
        if (matched) {
            command->handler(line);
            return;
        }
    }
}

void engine_first_init() {
    if (initialised) return;
    initialised = true;
    if (option_check(OPTION_OWN_BOOK)) book_open(option_string(OPTION_BOOK_FILE));
    table_allocate();
    pawn_table_init(option_spin(OPTION_PAWN_STRUCTURE));
    material_table_init(option_spin(OPTION_MATERIAL));
    init_psq_tables(option_spin(OPTION_PIECE_ACTIVITY), option_spin(OPTION_KING_SAFETY),
                    option_spin(OPTION_PAWN_STRUCTURE));
    init_eval_constants(option_spin(OPTION_PIECE_ACTIVITY), option_spin(OPTION_KING_SAFETY),
                        option_spin(OPTION_PASSED_PAWNS));
    // The start position installed before the piece-square tables existed
    // carries empty sums; set it again so a "go" without "position" searches
    // a consistent board.
    board_from_fen(game_board, START_FEN, option_check(OPTION_CHESS960));
}

bool parse_go(const char* text) {
    int binc = -1, btime = -1, depth = -1, mate = -1, movestogo = -1, movetime = -1, winc = -1,
        wtime = -1;
    long long nodes = -1;
    bool infinite = false, ponder = false;
    // The words after "searchmoves", up to the next keyword, name root moves.
    uint16_t search_moves[MOVE_LIST_CAPACITY];
    int search_move_count = 0;
    bool reading_moves = false;

    std::snprintf(go_buffer, sizeof go_buffer, "%s", text);
    char* save = nullptr;
    char* token = strtok_r(go_buffer, " ", &save); // the word "go" itself
    if (token != nullptr) token = strtok_r(nullptr, " ", &save);
    while (token != nullptr) {
        int* integer_target = nullptr;
        long long* count_target = nullptr;
        bool keyword = true;
        if (std::strcmp(token, "binc") == 0) {
            integer_target = &binc;
        } else if (std::strcmp(token, "btime") == 0) {
            integer_target = &btime;
        } else if (std::strcmp(token, "depth") == 0) {
            integer_target = &depth;
        } else if (std::strcmp(token, "infinite") == 0) {
            infinite = true;
        } else if (std::strcmp(token, "mate") == 0) {
            integer_target = &mate;
        } else if (std::strcmp(token, "movestogo") == 0) {
            integer_target = &movestogo;
        } else if (std::strcmp(token, "movetime") == 0) {
            integer_target = &movetime;
        } else if (std::strcmp(token, "nodes") == 0) {
            count_target = &nodes;
        } else if (std::strcmp(token, "ponder") == 0) {
            ponder = true;
        } else if (std::strcmp(token, "winc") == 0) {
            integer_target = &winc;
        } else if (std::strcmp(token, "wtime") == 0) {
            integer_target = &wtime;
        } else if (std::strcmp(token, "searchmoves") != 0) {
            keyword = false;
        }
        if (keyword) {
            reading_moves = std::strcmp(token, "searchmoves") == 0;
        } else if (reading_moves && search_move_count < MOVE_LIST_CAPACITY) {
            // A word that is no move text is skipped like any unknown word.
            const std::size_t length = std::strlen(token);
            const uint16_t move =
                length == 4 || length == 5 ? move_from_text(token, game_board) : MOVE_NONE;
            if (move != MOVE_NONE) search_moves[search_move_count++] = move;
        }
        if (integer_target != nullptr || count_target != nullptr) {
            const char* keyword_text = token;
            token = strtok_r(nullptr, " ", &save);
            if (!is_number(token)) {
                send_line("info string go refused: %s needs a number", keyword_text);
                return false;
            }
            if (integer_target != nullptr) *integer_target = go_integer(token);
            if (count_target != nullptr) *count_target = go_count(token);
        }
        token = strtok_r(nullptr, " ", &save);
    }

    reset_search_state();
    restrict_search_moves(search_moves, search_move_count);

    if (depth >= 0) {
        search_limits.has_depth_limit = true;
        search_limits.depth_limit = depth;
    } else if (mate >= 0) {
        search_limits.has_depth_limit = true;
        search_limits.depth_limit = mate > (INT_MAX - 1) / 2 ? INT_MAX : 2 * mate - 1;
    }
    if (nodes >= 0) {
        search_limits.has_node_limit = true;
        search_limits.node_limit = nodes;
    }

    set_time_budget(search_limits, GoClocks{wtime, btime, winc, binc, movestogo, movetime},
                    game_board.side_to_move, option_check(OPTION_PONDER));

    if (infinite || ponder) {
        search_limits.infinite = true;
        pending_delay = true;
    } else {
        pending_delay = false;
    }
    return true;
}

void send_best_move() {
    send_line("info time %.0f nodes %lld nps %.0f cpuload %.0f", search_status.elapsed * 1000.0,
              (long long)search_status.nodes, search_status.nps, search_status.cpu_load * 1000.0);
    table_report();

    char best_text[8];
    char ponder_text[8];
    const std::uint16_t best = std::uint16_t(search_status.best_move);
    const std::uint16_t* pv = search_status.principal_variation;
    if (best == MOVE_NONE) {
        // No legal move (mate or stalemate): the protocol's null move, which
        // no peer can mistake for a move on the board.
        send_line("bestmove 0000");
        return;
    }
    move_to_text(best, game_board, best_text, sizeof best_text);
    if (pv[0] == best && pv[1] != MOVE_NONE && pv[1] != MOVE_NULL) {
        move_to_text(pv[1], game_board, ponder_text, sizeof ponder_text);
        send_line("bestmove %s ponder %s", best_text, ponder_text);
    } else {
        send_line("bestmove %s", best_text);
    }
}

} // namespace engine

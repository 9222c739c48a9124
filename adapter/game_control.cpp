// Game control: the WAIT / THINK / PONDER / ANALYSE machine between the CECP
// handler, which changes settings and plays the opponent's moves, and the UCI
// client, which reports the engine's events.
#include "adapter/game_control.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "adapter/book.h"
#include "adapter/engine_options.h"
#include "adapter/engine_process.h"
#include "adapter/io.h"
#include "adapter/log.h"
#include "adapter/movegen.h"
#include "adapter/notation.h"
#include "adapter/options.h"
#include "adapter/shutdown.h"
#include "adapter/uci_client.h"
#include "adapter/util.h"

namespace adapter {

// Runs one engine game as a state machine with two ways in. A settings change goes to
// state_update, which stops the search and picks the state anew. A played move goes through
// move_step and then state_after_move, which derives the next state from the current one. Both end
// in search_start, which either plays a book move or sends the position and "go" to the engine.
// The answer returns through handle_engine_line and comp_move, which leads to state_after_move
// again. These globals and uci_engine are shared by all the steps, so the order of stopping,
// changing state and starting matters.
XboardState xboard_state;
State game_state;
AdapterGame game;

namespace {

State& gs = game_state;
XboardState& xs = xboard_state;

// Scratch game for looking one move ahead (too large for the stack).
AdapterGame probe_game;

const char* state_name(int state) {
    switch (state) {
    case STATE_THINK: return "THINK";
    case STATE_PONDER: return "PONDER";
    case STATE_ANALYSE: return "ANALYSE";
    default: return "WAIT";
    }
}

// Sets both fields together, so that leaving PONDER with NO_MOVE also drops the move pondered on;
// send_position_line and report_thinking read the pair.
void set_state(int state, AdapterMove expected) {
    gs.state = state;
    gs.expected_move = expected;
}

bool computer_plays_some_side() {
    return gs.computer[WHITE] || gs.computer[BLACK];
}

// Sends the start position and the whole move list rather than the current FEN, because the engine
// needs the earlier positions to see repetitions. The line is built in pieces in the engine
// stream's output buffer, so nothing else may be sent to the engine until the last call writes it
// out.
void send_position_line() {
    char fen[256];
    if (!fen_of_board(game.start_board, fen, sizeof fen))
        fatal_error("search_start(): fen_of_board() failed\n");
    to_engine_queue("position");
    if (std::strcmp(fen, StartPositionFen) == 0) {
        to_engine_queue(" startpos");
    } else {
        to_engine_queue(" fen %s", fen);
    }
    int played = game_pos(game);
    // While pondering, the expected move goes at the end of the list although it is not in the
    // game. With e2e4 e7e5 played and g1f3 expected, the line ends in "moves e2e4 e7e5 g1f3".
    bool pondered = gs.state == STATE_PONDER && gs.expected_move != NO_MOVE;
    if (played > 0 || pondered) {
        to_engine_queue(" moves");
        static AdapterBoard board;
        // The replay starts from start_board because each move has to be converted on the position
        // it was played in, before play_move advances the board.
        board_assign(board, game.start_board);
        char text[16];
        for (int i = 0; i < played; i++) {
            AdapterMove move = game_move(game, i);
            if (!move_to_can(move, board, text, sizeof text))
                fatal_error("search_start(): move_to_can() failed\n");
            to_engine_queue(" %s", text);
            play_move(board, move);
        }
        if (pondered) {
            if (!move_to_can(gs.expected_move, game.board, text, sizeof text)) {
                fatal_error("search_start(): move_to_can() failed\n");
            }
            to_engine_queue(" %s", text);
        }
    }
    // The empty text adds nothing; this call ends the queued line with a line feed and writes it.
    to_engine("%s", "");
}

// Takes the position being searched, not the game's board: while pondering it is one move ahead,
// so its side to move is the engine's own colour and my_time lands on the right clock.
void send_go_line(const AdapterBoard& search_board) {
    if (gs.state == STATE_ANALYSE) {
        to_engine("go infinite");
        return;
    }
    to_engine_queue("go");
    if (xs.time_limit) {
        // The settings are in seconds and UCI wants milliseconds: 5 seconds per move becomes
        // "movetime 5000".
        to_engine_queue(" movetime %.0f", xs.time_per_move * 1000.0);
    } else {
        bool white = search_board.turn == WHITE;
        double mine = xs.my_time * 1000.0;
        double theirs = xs.opponent_time * 1000.0;
        to_engine_queue(" wtime %.0f btime %.0f", white ? mine : theirs, white ? theirs : mine);
        if (xs.increment != 0.0) {
            to_engine_queue(" winc %.0f binc %.0f", xs.increment * 1000.0, xs.increment * 1000.0);
        }
        if (xs.moves_per_control != 0) {
            // Counts down to the next time control. With 40 moves per control, a move count of 0
            // gives 40, 39 gives 1, and 40 starts again at 40. The result stays in 1..40, so
            // "movestogo 0" is not sent.
            to_engine_queue(" movestogo %d", xs.moves_per_control - search_board.full_move_count %
                                                                        xs.moves_per_control);
        }
    }
    if (xs.depth_limit) to_engine_queue(" depth %d", xs.depth_max);
    if (gs.state == STATE_PONDER) to_engine_queue(" ponder");
    to_engine("%s", "");
}

// Book move instead of a search; true when one was played.
bool play_book_move() {
    UciEngine& u = uci_engine;
    board_assign(u.board, game.board);
    AdapterMove move = book_pick(u.board, option_bool("BookRandom"), option_bool("BookWorst"));
    if (move == NO_MOVE || !move_legal(move, u.board)) return false;
    log_line("VARLOCK *BOOK MOVE*\n");
    // Has to come before the fields below are filled in, as it clears the search information.
    search_reset();
    static AdapterBoard after;
    board_assign(after, u.board);
    play_move(after, move);
    u.best_move = move;
    // The book's own reply serves as the ponder move. It may be NO_MOVE, which then simply ends
    // the line in best_pv early.
    u.ponder_move = book_pick(after, false, false);
    u.best_pv[0] = move;
    u.best_pv[1] = u.ponder_move;
    u.best_pv[2] = NO_MOVE;
    comp_move(move);
    return true;
}

// SAN of a move legal on board, or false.
bool san_of(AdapterMove move, const AdapterBoard& board, char* buffer, int size) {
    return move != NO_MOVE && move_legal(move, board) && move_to_san(move, board, buffer, size);
}

} // namespace

void game_control_init() {
    game_reset(game);
    gs.state = STATE_WAIT;
    // Colours index this array directly and 0 is neither of them, which is also why own_side uses
    // 0 for "no move made yet".
    gs.computer[0] = false;
    gs.computer[WHITE] = false;
    gs.computer[BLACK] = true;
    gs.expected_move = NO_MOVE;
    gs.resign_nb = 0;
    gs.own_side = 0;
    gs.timer.fatal = fatal_error;
    platform::stop_watch_clear(gs.timer);
}

// The order of the tests sets the priorities: a finished position stops even analysis, while
// analysis runs regardless of "hold", an earlier "result" or which sides the computer plays.
bool should_run() {
    if (game_end_status(game) != STATUS_PLAYING) return false;
    if (xs.analyse) return true;
    if (!computer_plays_some_side()) return false;
    if (xs.hold) return false;
    return !xs.result;
}

// The CanPonder option vouches for an engine that does not announce a "Ponder" option itself.
bool ponder_allowed() {
    if (!xs.hard) return false;
    if (option_bool("CanPonder")) return true;
    return uci_has_option("Ponder");
}

bool ponder_target_ok(AdapterMove move) {
    if (move == NO_MOVE || !move_legal(move, game.board)) return false;
    // game_add_move is fatal on a full game, so a game at the limit has to be turned down before
    // the trial move.
    if (game_pos(game) >= GAME_MAX_MOVES) return false;
    // The whole game is copied, not just the board, because the status test needs the key history
    // to recognise a repetition.
    probe_game = game;
    game_add_move(probe_game, move);
    if (game_end_status(probe_game) != STATUS_PLAYING) return false;
    // If the book knows the position after this reply, the answer would come from the book and the
    // ponder search would be wasted.
    if (option_bool("Book") && book_is_open() && book_has_position(probe_game.board)) return false;
    return true;
}

void halt_search() {
    if (!uci_engine.searching) return;
    log_line("VARLOCK STOP SEARCH\n");
    if (option_bool("SyncStop")) {
        uci_stop_wait();
    } else {
        uci_stop();
    }
}

void search_reset() {
    uci_reset_search();
    platform::stop_watch_clear(gs.timer);
    platform::stop_watch_start(gs.timer);
}

// Discards the resign count, the expected move and the running search, even if the new state
// equals the old one. The search has to be halted before search_start, since an engine that is
// still searching would ignore the new "go".
void state_update() {
    gs.resign_nb = 0;
    gs.expected_move = NO_MOVE;
    platform::stop_watch_clear(gs.timer);
    halt_search();
    bool run = should_run();
    if (run && xs.analyse) {
        gs.state = STATE_ANALYSE;
    } else if (run && gs.computer[game_turn(game)]) {
        gs.state = STATE_THINK;
    } else {
        gs.state = STATE_WAIT;
    }
    log_line("VARLOCK %s\n", state_name(gs.state));
    search_start();
}

// Expects the move to be in the game already, since should_run and the ponder test look at the
// position after it. Apart from a ponder hit, each path ends in search_start, which does nothing
// in WAIT.
void state_after_move(AdapterMove move) {
    if (!should_run()) {
        halt_search();
        set_state(STATE_WAIT, NO_MOVE);
        log_line("VARLOCK WAIT\n");
    } else if (gs.state == STATE_WAIT) {
        log_line("VARLOCK WAIT -> THINK\n");
        set_state(STATE_THINK, NO_MOVE);
    } else if (gs.state == STATE_THINK) {
        // Normally the engine's own move ends THINK and nothing runs; a move
        // played for it meanwhile leaves its search moot, and an engine that
        // is still searching would ignore the next "go".
        halt_search();
        AdapterMove ponder = uci_engine.ponder_move;
        if (ponder_allowed() && ponder_target_ok(ponder)) {
            log_line("VARLOCK THINK -> PONDER\n");
            set_state(STATE_PONDER, ponder);
        } else {
            log_line("VARLOCK THINK -> WAIT\n");
            set_state(STATE_WAIT, NO_MOVE);
        }
    } else if (gs.state == STATE_PONDER) {
        // A correct guess counts as a hit only while the engine is still searching. If that search
        // has already ended there is nothing to continue, and the move is handled as a miss with a
        // new search.
        if (move == gs.expected_move && uci_engine.searching) {
            // Restarting the timer charges the engine only for time after the hit: 20 seconds of
            // pondering followed by 3 of thinking cost 3.
            platform::stop_watch_clear(gs.timer);
            platform::stop_watch_start(gs.timer);
            log_line("VARLOCK PONDER -> THINK (*** HIT ***)\n");
            to_engine("ponderhit");
            set_state(STATE_THINK, NO_MOVE);
            // Called after the switch to THINK, so that what was found while pondering is now
            // shown as the engine's own thinking.
            report_thinking();
            return; // the ponder search goes on as the real one
        }
        log_line("VARLOCK PONDER -> THINK (miss)\n");
        halt_search();
        set_state(STATE_THINK, NO_MOVE);
    } else if (gs.state == STATE_ANALYSE) {
        log_line("VARLOCK ANALYSE -> ANALYSE\n");
        halt_search();
    }
    search_start();
}

void search_start() {
    if (gs.state == STATE_WAIT) return;

    if (gs.state == STATE_THINK && option_bool("Book") && book_is_open() && play_book_move())
        return;

    log_line("VARLOCK START SEARCH\n");
    uci_setoption("UCI_Chess960", "%s", option_bool("Chess960") ? "true" : "false");
    if (option_int("UCIVersion") > 1) {
        uci_setoption("UCI_Opponent", "none none %s %s",
                      xs.opponent_computer ? "computer" : "human", xs.opponent_name);
        uci_setoption("UCI_AnalyseMode", "%s", xs.analyse ? "true" : "false");
    }
    uci_setoption("Ponder", "%s", ponder_allowed() ? "true" : "false");

    UciEngine& u = uci_engine;
    board_assign(u.board, game.board);
    // From here u.board is the searched position, one move ahead of game.board while pondering.
    // report_thinking needs it to turn the engine's line into text.
    if (gs.state == STATE_PONDER && gs.expected_move != NO_MOVE)
        play_move(u.board, gs.expected_move);
    char fen[256];
    if (fen_of_board(u.board, fen, sizeof fen)) log_line("VARLOCK FEN %s\n", fen);

    send_position_line();
    send_go_line(u.board);

    search_reset();
    uci_go_sent();
}

void handle_engine_line() {
    char line[IO_LINE_SIZE];
    from_engine_line(line, sizeof line);
    int events = uci_read_line(line);

    // The ready flag makes this happen once. The features wait until the engine is ready, and
    // "done=1" tells the front end that the list is complete.
    if ((events & UCI_EVENT_READY) != 0 && !uci_engine.ready) {
        uci_engine.ready = true;
        if (xs.protocol_version > 1) {
            send_option_features();
            to_front_end("feature done=1");
        }
    }

    // A move that arrives in any other state is neither played nor charged to the clock.
    if ((events & UCI_EVENT_MOVE) != 0 && gs.state == STATE_THINK) {
        platform::stop_watch_stop(gs.timer);
        // With 10 seconds left, 3.5 used and an increment of 2, the clock goes to 8.5.
        xs.my_time = xs.my_time - platform::stop_watch_real(gs.timer) + xs.increment;
        int control = xs.moves_per_control;
        // The move is not in the game yet, hence the + 1. With 40 moves per control, base_time is
        // added when the count is 39, the same move for which send_go_line announced "movestogo
        // 1".
        if (control != 0 && (game.board.full_move_count + 1) % control == 0)
            xs.my_time += xs.base_time;
        if (xs.my_time < 0.0) xs.my_time = 0.0;
        // An engine of the user's choice may play what it must not: the game
        // is kept and goes on without it.
        if (uci_engine.best_move != NO_MOVE && engine_is_external() &&
            !move_legal(uci_engine.best_move, game.board)) {
            char text[16];
            if (!move_to_can(uci_engine.best_move, game.board, text, sizeof text))
                text_copy(text, sizeof text, "?");
            char why[96];
            std::snprintf(why, sizeof why, "played the illegal move %s and was stopped", text);
            uci_engine.best_move = NO_MOVE;
            uci_engine_lost(why);
        }
        if (uci_engine.best_move == NO_MOVE) {
            // A search is started only while the game goes on, so the engine
            // saw another position than ours: there is nothing to play.
            log_line("VARLOCK NO MOVE\n");
            set_state(STATE_WAIT, NO_MOVE);
            report_result();
        } else {
            comp_move(uci_engine.best_move);
        }
    }

    if ((events & UCI_EVENT_PV) != 0) report_thinking();
}

// Everything before move_step works on the position before the move: the side to move, the move
// text and the thinking output, which also needs the state still to be THINK.
void comp_move(AdapterMove move) {
    report_thinking();
    gs.own_side = game_turn(game);

    char text[32];
    // In Chess960 the king's squares alone may not tell castling from a plain king move, so
    // castling is sent as SAN, such as O-O.
    if (is_castling(move, game.board) && option_bool("Chess960")) {
        if (!move_to_san(move, game.board, text, sizeof text))
            fatal_error("comp_move(): move_to_san() failed\n");
    } else {
        if (!move_to_can(move, game.board, text, sizeof text))
            fatal_error("comp_move(): move_to_can() failed\n");
    }
    to_front_end("move %s", text);

    // A forced move neither adds to the count nor resets it, as it says nothing about a choice the
    // engine made.
    if (option_bool("Resign") && uci_engine.legal_move_count > 1) {
        // The sign of ResignScore does not matter: 900 and -900 both set the limit at -900, which
        // itself counts. With ResignMoves at 3, scores of -950, -900 and -1000 in a row resign on
        // the third, while a -850 in between starts the count again. The move is still played
        // afterwards, matching the "move" line already sent.
        if (uci_engine.best_score <= -std::abs(option_int("ResignScore"))) {
            gs.resign_nb++;
            log_line("VARLOCK %d move%s with resign score\n", gs.resign_nb,
                     gs.resign_nb > 1 ? "s" : "");
            if (gs.resign_nb >= option_int("ResignMoves")) {
                log_line("VARLOCK *** RESIGN ***\n");
                to_front_end("resign");
            }
        } else {
            if (gs.resign_nb > 0)
                log_line("VARLOCK resign reset (State->resign_nb=%d)\n", gs.resign_nb);
            gs.resign_nb = 0;
        }
    }

    move_step(move);
    state_after_move(move);
}

// The text is made before game_add_move because SAN depends on the position the move is played
// from. A failed conversion only puts "?" in the log.
void move_step(AdapterMove move) {
    char text[32];
    if (move != NO_MOVE && move_legal(move, game.board)) {
        if (!move_to_san(move, game.board, text, sizeof text)) text_copy(text, sizeof text, "?");
        log_line("VARLOCK MOVE %s\n", text);
        game_add_move(game, move);
        report_result();
        return;
    }
    if (!move_to_can(move, game.board, text, sizeof text)) text_copy(text, sizeof text, "?");
    log_line("VARLOCK ILLEGAL MOVE \"%s\"\n", text);
    board_to_log(game.board);
    fatal_error("move_step(): illegal move \"%s\"\n", text);
}

void report_result() {
    int status = game_end_status(game);
    if (status != STATUS_PLAYING) to_front_end("%s", game_result_text(status));
}

// Prints nothing until a depth has been reported. In WAIT neither form of output applies; in
// PONDER the expected move is put in parentheses before the line, and nothing is printed if that
// move has no valid SAN.
void report_thinking() {
    const UciEngine& u = uci_engine;
    if (u.best_depth == 0) return;

    bool pondering = gs.state == STATE_PONDER;
    bool own_search = gs.state == STATE_THINK || gs.state == STATE_ANALYSE;
    char expected[32];
    bool expected_ok = pondering && san_of(gs.expected_move, game.board, expected, sizeof expected);
    static char pv[IO_LINE_SIZE];
    line_to_text(u.best_pv, u.board, pv, sizeof pv);
    long long nodes = static_cast<long long>(u.node_count);

    if (xs.post) {
        if (own_search) {
            // CECP takes the time in hundredths of a second, so 2.5 seconds are sent as 250, and
            // the score in hundredths of a pawn.
            to_front_end("%d %+d %.0f %lld %s", u.best_depth, u.best_score, u.time * 100.0, nodes,
                         pv);
        } else if (expected_ok && option_bool("ShowPonder")) {
            to_front_end("%d %+d %.0f %lld (%s) %s", u.best_depth, u.best_score, u.time * 100.0,
                         nodes, expected, pv);
        }
    }

    // A running search is governed by KibitzPV and its delay, a finished one by KibitzMove alone.
    // None of this depends on the "post" setting above.
    bool kibitz = u.searching ? option_bool("KibitzPV") && u.time >= option_double("KibitzDelay")
                              : option_bool("KibitzMove");
    if (!kibitz) return;
    const char* command = option_get("KibitzCommand");
    if (own_search) {
        to_front_end("%s depth=%d time=%.2f node=%lld speed=%.0f score=%+.2f pv=\"%s\"", command,
                     u.best_depth, u.time, nodes, u.speed, u.best_score / 100.0, pv);
    } else if (expected_ok) {
        to_front_end("%s depth=%d time=%.2f node=%lld speed=%.0f score=%+.2f pv=\"(%s) %s\"",
                     command, u.best_depth, u.time, nodes, u.speed, u.best_score / 100.0, expected,
                     pv);
    }
}

void learn(int result) {
    int side;
    int points;
    // If both sides are set to the computer, only White's moves are recorded.
    if (gs.computer[WHITE]) {
        side = WHITE;
    } else if (gs.computer[BLACK]) {
        side = BLACK;
    } else if (gs.own_side == WHITE || gs.own_side == BLACK) {
        side = gs.own_side;
    } else {
        log_line("VARLOCK *NO LEARNING* (the computer played no side)\n");
        return;
    }
    // Turns the result to the computer's point of view: a Black win is -1, which becomes +1 when
    // the computer had Black.
    points = side == WHITE ? result : -result;
    if (points > 0) {
        log_line("VARLOCK *LEARN WIN*\n");
    } else if (points < 0) {
        log_line("VARLOCK *LEARN LOSS*\n");
    } else {
        log_line("VARLOCK *LEARN DRAW*\n");
    }
    // The computer's moves are the ones played with its side to move, which
    // also holds for games set up with Black to move.
    static AdapterBoard board;
    board_assign(board, game.start_board);
    // Only moves up to the current position count; later ones still stored after stepping back are
    // left out.
    int played = game_pos(game);
    for (int i = 0; i < played; i++) {
        AdapterMove move = game_move(game, i);
        // The result is recorded before the move is played, so the board passed is the position in
        // which the move was chosen.
        if (board.turn == side) book_record_result(board, move, points);
        play_move(board, move);
    }
    book_flush();
}

} // namespace adapter

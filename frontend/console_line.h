// A console line as the command handlers see it and the result they give
// back: parse_input splits the line once into its views, a handler reads
// them and returns what the line sends to the adapter and asks of the turn
// loop, and the dispatcher applies that. Also the argument readers and the
// answers the handlers share.
#pragma once

#include "frontend/text.h"

namespace frontend {

// The trimmed line (no white space before or after it) and two views into
// it; each view runs to the end of the line, and one without a word of its
// own starts at the end.
struct ConsoleLine {
    const char* text; // the whole line, from the command word on
    const char* arg;  // from the second word on
    const char* arg2; // from the third word on
};

// What the line did to the game the adapter has been playing. In engine
// mode the adapter's late lines of that game are then no longer shown:
// "new" and "result" end it; "force" takes it out of the adapter's hands,
// so that a move of its own that crossed the command is taken back on its
// side too.
enum class GameBreak { NONE, ENDED, FORCED };

// What the line does to game_state's AutoGoPending.
enum class AutoGoChange { KEEP, SET, CLEAR };

// What one line sends and asks for, as its handler returns it.
struct LineResult {
    // What the line sends to the adapter; empty sends nothing. Lines inside
    // are separated by line feeds; the final one is added on sending.
    char send[BUF_SIZE] = "";
    bool replyExpected = false; // the adapter will answer: no prompt until then
    bool userMoveMade = false;  // the line was a move applied to the board
    bool promptResync = false;  // the prompt follows the board (PromptResync)
    AutoGoChange autoGo = AutoGoChange::KEEP;
    GameBreak breaksGame = GameBreak::NONE;
};

// Makes result send text, cut to the room of send.
void SetSend(LineResult& result, const char* text);
// A result that sends text and asks for nothing else.
LineResult Sends(const char* text);
// A result that sends the line as typed: the handler of the commands the
// adapter alone acts on.
LineResult SendsLine(const ConsoleLine& line);

// Prints that the console does not support the command word.
void NotSupported(const char* word);

// True when a bad argument is to be answered: at the console, never from an
// interface, which has its lines taken as they always were.
bool CheckArguments();
// The first word of text, when it is wholly a number in [low, high], into
// value; false otherwise.
bool WholeNumber(const char* text, long low, long high, long* value);
// The standard decimal reading of text (leading blanks, a sign, digits; 0
// when there are none), held to the range of int; found tells whether
// digits were read.
int IntegerValue(const char* text, bool* found = nullptr);
// Prints what a command says of an argument it cannot take: what was
// wanted, then the command's form and the values it takes.
void BadArgument(const ConsoleLine& line, const char* what, const char* form);

} // namespace frontend

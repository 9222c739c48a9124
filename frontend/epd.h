// Positions as one-line records (FEN, or EPD with its operations): the
// parser that sets up the front end's board, the file reader that walks a
// file of such records and keeps it open between calls, the loader behind
// "epdload", and the writer behind "epdsave".
//
// An EPD line as read: placement, side, castling and en-passant fields
// separated by blanks; after them anything may follow (FEN move counters,
// operations), of which only the "bm" and "id" operations are kept, each as
// the text after its opcode up to the next ";" (quotes kept).
//
// Reading a file: lines starting with "#" (after blanks) and lines that do
// not parse are skipped; a last line without a line feed is read like any
// other; a line longer than EPD_LINE_SIZE - 1 characters is skipped whole,
// with a message, and is never read in pieces.
#pragma once

#include "frontend/console_line.h"

namespace frontend {

constexpr int EPD_BEST_MOVE_SIZE = 64; // terminator included
constexpr int EPD_ID_SIZE = 32;        // terminator included
constexpr int EPD_LINE_SIZE = 4096;    // terminator included

// "bm" and "id" texts of the last line that parsed (empty when it had none).
extern char EpdBestMove[EPD_BEST_MOVE_SIZE];
extern char EpdId[EPD_ID_SIZE];
// The last line read from the EPD file, whether or not it parsed, without
// its line ending.
extern char LastEpdLine[EPD_LINE_SIZE];

enum class EpdParse { OK, FORMAT_ERROR };
// Sets up the board from one line; on a format error the board is left
// exactly as it was. Sets EpdBestMove and EpdId on success. The game
// history is not touched.
EpdParse ParseEpdLine(const char* text);

// NEXT_SHOWN loads the next position of the file and writes its best-move
// line; NEXT_SILENT the same, silently; REWIND closes the file.
enum class EpdReadMode { NEXT_SHOWN, REWIND, NEXT_SILENT };
// The file is opened with name on first use and stays open, whatever name
// later calls give, until its end or a rewind. 1 if a position was loaded.
int ReadEpdFile(const char* name, EpdReadMode mode);
// Forgets the open file, if any, without opening anything.
void CloseEpdFile();

// "FILE [N]" loads the N-th position of FILE (default 1), "next" the one
// after the last read; shows the board and clears the game history. True
// if a position was loaded; otherwise the board is as it was and a message
// said why.
bool LoadEpdPosition(const char* argument);

// The move counters of a FEN text (its fifth and sixth words, where they
// are numbers; 0 and 1 otherwise) become the game's start counters.
void TakeStartCounters(const char* fen);

// Appends the board as an EPD line to the file named by the first word of
// argument; a file that cannot be opened or written gets a message and no
// partial line from an open failure.
void SaveEpd(const char* argument);

// "setboard FEN": a playable typed position starts the game and goes to the adapter.
LineResult CmdSetboard(const ConsoleLine& line);
// "epdload"/"load FILE [N|next]": as LoadEpdPosition; a playable one goes to the adapter.
LineResult CmdEpdload(const ConsoleLine& line);
// "epdsave"/"save FILE": appends the board to the file (SaveEpd).
LineResult CmdEpdsave(const ConsoleLine& line);

} // namespace frontend

// Games against a named opponent: "name" opens the next numbered log
// ("log.%03d") as LogStream, "result" closes it, appends the game to the game
// file of the same number ("game.%03d") and counts the result in the
// opponent's row of "players.dat", which "list" prints.
//
// players.dat holds one row a player, "%s %d %d %d": a name without white
// space and the games that player won, lost, and the others (draws and
// unfinished games), each counted by the colour the player had. A line that is no such row is kept
// as it stands, after the rows, whenever the file is rewritten; the file is rewritten through a
// temporary file renamed over it, so it is either the old or the new one.
#pragma once

#include <cstdint>

#include "frontend/console_line.h"
#include "frontend/game_state.h"

namespace frontend {

// The slot files of the last "name": "log.%03d" and "game.%03d", empty before.
extern char LogFileName[16];
extern char GameFileName[16];

struct PlayerRecord {
    char name[OPPONENT_NAME_ROOM];
    std::int32_t wins;   // games the player won
    std::int32_t losses; // games the player lost
    std::int32_t others; // draws and games without a decisive result
};

// Closes a log still open from an earlier "name", then opens the first free
// slot's log (one whose file does not exist; never one that does) as
// LogStream. With all 1000 slots taken LogStream stays standard output; a
// log that cannot be created leaves it standard output too.
void OpenGameLog();

// The "result" command: with a log open, writes "result: %s" to it, closes
// it, saves the game to GameFileName with the result text and counts it for
// OpponentName, with the colour the program did not play, in players.dat.
// Without an open log it does nothing.
void FinishGame(const char* resultText);

// Counts one game for the player named name (white space removed), who
// played the colour playerSide, in players.dat: a result beginning "1-0" or
// "0-1" as that player's win or loss, any other in the third count; adds a
// row when no row's name begins the name. The file is locked for the update,
// so programs counting at once in one directory each count. False, after a
// message, when the file could not be read whole or not be written; the
// file is then as it was.
bool UpdatePlayers(const char* name, const char* result, int playerSide);

// Prints the players of players.dat in the order the order text begins with
// ("score": the program's best results first, "reverse": its worst first,
// a row without games last in both; "name": alphabetical; else the file's),
// pausing after every tenth row until a character is typed when the console
// is a terminal.
void ListPlayers(const char* order);

// The three lines of "list ?".
void PrintListHelp();

// Score keys of a record (0 for a player without games): the percentage
// printed, the score order's key and the file order's key.
double ScorePercentage(const PlayerRecord& record);
std::int64_t ScoreOrderKey(const PlayerRecord& record);
std::int64_t FileOrderKey(const PlayerRecord& record);

// "name NAME": passed on; names the opponent and opens the next game log.
LineResult CmdName(const ConsoleLine& line);
// "result RESULT": passed on; ends the adapter's game (FinishGame).
LineResult CmdResult(const ConsoleLine& line);
// "list [name|score|reverse|?]": the players (ListPlayers), or the orders.
LineResult CmdList(const ConsoleLine& line);
// "rating COMPUTER OPPONENT": the ratings "show rating" reports.
LineResult CmdRating(const ConsoleLine& line);

} // namespace frontend

// Game annotation as the console runs it: the adapter annotates the games of
// a PGN file with the engine (adapter/annotate.h), the console waits and
// shows how far it has come, then the game at the console goes on as it was.
#pragma once

#include "frontend/console_line.h"

namespace frontend {

// Has the games of inPath annotated into outPath and waits for the end. At
// a terminal the progress line ("game 3 of 20, move 17") is rewritten in
// place; otherwise one line is printed per game. Messages go to standard
// error; the count of games written closes the run. Other engine lines that
// arrive meanwhile (a move that crossed the command) are handled as usual.
void AnnotateGames(const char* inPath, const char* outPath);

// "annotate IN.pgn OUT.pgn": AnnotateGames, or the syntax when a name is missing.
LineResult CmdAnnotate(const ConsoleLine& line);

} // namespace frontend

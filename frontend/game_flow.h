// Who plays and what is played: the commands that give the engine a side
// or take it away, start a new game or end the program, the words of an
// interface that the console passes on, and the user's moves. Each handler
// takes the split line and returns what it sends (console_line.h).
#pragma once

#include "frontend/console_line.h"

namespace frontend {

// Engine mode: a command of the adapter's that the console has no use of
// its own for goes on as typed, and the console's view of who plays follows.
LineResult PassOn(const ConsoleLine& line);
// A line that names no command: the move it is, played, echoed and sent as
// the move found; "Invalid move" when it is none.
LineResult CmdMove(const ConsoleLine& line);
// "usermove MOVE": as the move alone, sent after "usermove ".
LineResult CmdUsermove(const ConsoleLine& line);
// "?": the engine moves now.
LineResult CmdQuestion(const ConsoleLine& line);
// "analyze": the engine analyses the position, showing its thinking, until "exit".
LineResult CmdAnalyze(const ConsoleLine& line);
// "black": passed on in engine mode, not supported at the console.
LineResult CmdBlack(const ConsoleLine& line);
// "white": passed on in engine mode, not supported at the console.
LineResult CmdWhite(const ConsoleLine& line);
// "edit": refused to an interface, nothing at the console.
LineResult CmdEdit(const ConsoleLine& line);
// "random": not supported, and passed on.
LineResult CmdRandom(const ConsoleLine& line);
// "exit": ends analysis, restoring the flags it kept; outside it ends the program.
LineResult CmdExit(const ConsoleLine& line);
// "quit": ends the program.
LineResult CmdQuit(const ConsoleLine& line);
// "force": the engine plays neither side; takes the game out of its hands.
LineResult CmdForce(const ConsoleLine& line);
// "manual": as "force", sending "force".
LineResult CmdManual(const ConsoleLine& line);
// "go": the engine plays the side to move and thinks now.
LineResult CmdGo(const ConsoleLine& line);
// "both": as "go", and the program plays the other side too, move after move.
LineResult CmdBoth(const ConsoleLine& line);
// "new": a new game from the start position; ends the adapter's game.
LineResult CmdNew(const ConsoleLine& line);
// "variant": in engine mode sets the board's castling rule and is passed on.
LineResult CmdVariant(const ConsoleLine& line);
// "ping N": passed on; at the console "pong N" is printed at once too.
LineResult CmdPing(const ConsoleLine& line);
// "xboard [off]": engine mode on, or off with "off"; sends "xboard".
LineResult CmdXboard(const ConsoleLine& line);

} // namespace frontend

// The front end's channel to the adapter and the handling of its lines:
// commands sent, the adapter's output gathered into a pending buffer and
// taken out a line at a time, its moves checked and played on the front
// end's board and announced, every other line shown as it came.
//
// The front end speaks CECP to the adapter thread over FrontChannel (which
// in turn drives the UCI engine). The long-standing names of the functions
// below call that peer the engine (SendToEngine, EngineLineWaiting, ...);
// three call it the adapter: PollAdapter, HandleAdapterLine and
// PendingAdapterOutput.
#pragma once

namespace frontend {

// Descriptors of the channel: the to-engine write end and the from-engine
// read end. Set once before the main loop starts.
void SetEngineChannel(int toEngine, int fromEngine);

// The engine's command table, as the patterns of its rows by index (null
// past the last); until set, no line counts as one of its commands.
void SetEngineCommandPatterns(const char* (*pattern)(int index));
// True when the first word of line is the first word of one of the engine's
// command patterns: engine mode passes such a line on, so that every word
// the engine takes reaches it, the ones its features announce among them.
bool EngineTakesCommand(const char* line);

// Writes text and a line feed to the engine in one call; a failed or
// short write prints "Error sending message to engine." and aborts.
bool SendToEngine(const char* text);

// Appends what the engine has ready (zero wait) to its pending output.
void PollAdapter();
// True while a complete engine line is pending.
bool EngineLineWaiting();
// The from-engine descriptor while the engine may still say something,
// else -1.
int EngineDescriptor();
// Acts on one complete pending engine line: plays and announces a move,
// shows any other line as it came.
void HandleAdapterLine();
// Copies the first complete pending engine line, line feed included and
// cut to size, without taking it out; false when no line is complete.
bool PeekEngineLine(char* out, int size);
// Takes the first complete pending engine line out unseen.
void DropEngineLine();

// In engine mode after a line that ended the engine's game or took it out
// of its hands, and at the console after one that ended it while the engine
// was moving: sends a ping of the front end's own; until its pong the
// engine's lines of the old game are dropped (and, with undoMoves, a move
// of its own that crossed the line is taken back on its side).
void FenceOldGame(bool undoMoves);
// True while that pong is awaited: the console waits.
bool EngineFenceAwaited();

// The console has ended and its last line was handled: asks the engine for
// the pong after which (and after the move it is thinking on, if any) the
// program quits.
void AwaitEngineBeforeEnd();
// True once AwaitEngineBeforeEnd has run.
bool EndingStarted();

} // namespace frontend

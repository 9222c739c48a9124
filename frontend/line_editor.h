// Line editing at a terminal: when a person types at one, console lines are
// read through the line editor (cursor keys, editing keys, history kept in
// ~/.quarnchess_history, completion of command words and of file names after
// the file commands), and output that arrives meanwhile is written above the
// line being edited, which is then drawn again. Everywhere else (input or
// output not a terminal, TERM unset or "dumb", engine mode, a build without
// the library) editing stays off and every call below does nothing, so the
// console is read and written exactly as without it.
#pragma once

namespace frontend {

// What the words after a command complete to.
enum class ArgumentKind { NONE, FILE_NAME, COMMAND_WORD };

// One command as completion knows it. The words after it complete as kind
// says; with after set, only once that word has come first ("book add").
// The file name of the file commands runs to the end of the line, so every
// word from its start on completes as a file name.
struct CompletionRow {
    const char* word = nullptr;
    ArgumentKind kind = ArgumentKind::NONE;
    const char* after = nullptr;
};

// The commands completion offers: row(i) is the i-th, with a null word past
// the last (the command table's CommandCompletion). Set before the start.
void SetCompletionRows(CompletionRow (*row)(int index));
// Turns editing on when the console is a person's terminal (see above) and
// reads the history file. Called once, before the main loop.
void StartLineEditor();
// True from a successful start on, also after the console has ended.
bool LineEditorActive();

// Feeds what the terminal has ready (zero wait) to the editor and copies at
// most room bytes of accepted lines, each ended by a line feed, into out.
// Returns the count; 0 once the console has ended and all was taken; -1 while
// no accepted text is waiting.
int ReadEditedInput(char* out, int room);
// True while accepted text waits to be taken, so the console need not be
// waited on.
bool EditedInputWaiting();

// Sets the prompt shown before the line being edited ("" for none); false
// when the editor does not read the terminal (any more) and so cannot show it.
bool SetEditorPrompt(const char* prompt);
// Clears the prompt and line being edited from the screen before other
// output is written; does nothing when they are not shown.
void HideEditedLine();
// Draws the prompt and line being edited again after other output.
void ShowEditedLine();

// Empties the line being edited and shows the prompt again on a new line,
// as Ctrl-C does in Readline programs.
void ClearEditedLine();

// Ends editing and gives the terminal back in the modes it had.
void StopLineEditor();
// Gives the terminal its modes back for an exit that bypasses StopLineEditor
// (another thread ending the process); safe in a signal handler.
void RestoreTerminal();

} // namespace frontend

// The front end's flags word and the stream it echoes moves and boards to.
// Both belong to the main thread; the adapter and the engine never see them.
#pragma once

#include <cstdint>
#include <cstdio>

namespace frontend {

// Bits of FrontFlags. A bit not listed here has no meaning.
constexpr std::uint32_t QuitRequested = 0x0001;    // the main loop ends, status 0
constexpr std::uint32_t EngineToMove = 0x0004;     // "Thinking..." is due
constexpr std::uint32_t ForceMode = 0x0008;        // the program plays neither side
constexpr std::uint32_t UciRelay = 0x0020;         // UCI mode: console relayed to the engine
constexpr std::uint32_t PositionRejected = 0x0040; // a loaded position was illegal
constexpr std::uint32_t HashEnabled = 0x0080;      // what "hash" reports
constexpr std::uint32_t NullMoveEnabled = 0x0200;  // what "null" reports
constexpr std::uint32_t XboardMode = 0x0400;       // driven by a graphical interface
constexpr std::uint32_t AnalysisMode = 0x8000;     // "analyze" is running

// The flags word; all clear until start-up sets it.
extern std::uint32_t FrontFlags;

// Where entered moves, board diagrams and the rating line go: standard output
// unless a game log is open. Never null once ResetLogStream has run.
extern std::FILE* LogStream;

// True when every bit of mask is set in FrontFlags.
bool FlagSet(std::uint32_t mask);

// Makes LogStream standard output again.
void ResetLogStream();

} // namespace frontend

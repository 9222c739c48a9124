// Annotation: every game of a PGN file played through, each of its
// positions searched once by the engine, and the games written back with
// the evaluation after every move, the mistakes marked and the better move
// shown.
//
// One search per position serves two moves: its score is the evaluation
// after the move that led there and, with its best move, the measure of the
// move played from there. A move is judged by how much it lowers its side's
// winning chances, a logistic curve of the centipawn score (scores held to
// +-10 pawns, a mate at that bound), so that the same loss counts for less
// in a decided position than in a balanced one; only a loss of two and a
// half pawns or more of the held score is at least a mistake wherever it
// happens. The first searches only pick the moves to look at again: each
// is searched again from the position before it, the best move and the
// played one side by side in one search; a mistake or a blunder stands only
// as far as a search of twice the time holds it, a blunder also one of four
// times the time. The move the engine itself chose, in any of these
// searches, is never marked.
//
// Output per game: the tags as read (an "Annotator" tag added or replaced),
// the comment before the first move, if any, then a summary comment (each
// side's average centipawn loss, its counts of inaccuracies, mistakes and
// blunders, its accuracy and its worst move, and the move with which the
// loser lost the game), and every move followed by its NAG, its old
// comments (an old "[%eval ...]" dropped) and "{ [%eval 0.35] }" (pawns,
// White's view; "#-3" for a mate, "#0" after the mating move). A marked move
// gets its words ("{ Blunder. Nf3 was best. }") and the engine's line from
// the position before as a variation, with the evaluation after its first
// move (shorter after an inaccuracy). The input's NAGs and variations are
// not kept.
#pragma once

namespace adapter {

// Annotates every game of in_path into the output out_words names, each
// position searched for the time set by "st" and to the depth set by "sd"
// (one of them alone when only that one was given; "st"'s default when
// neither was). out_words is "OUT [SECONDS [ENGINES]] [game G]": a number of
// seconds per position replaces "st" (0 keeps it), ENGINES games are
// annotated at once by as many processes of this program with an engine
// each, in the file's order, and "game G" annotates the G-th game alone. A
// Chess960 game (its "Variant" tag) is searched in Chess960 mode; a game
// of another variant is reported and left out. A line "annotate stop" from
// the front end ends the run after the game in hand. The front end
// is told in lines of their own: "annotate progress G N M" before each
// search (game G of N, move number M), "annotate game G N M" when game G is
// done, "annotate error TEXT" for each failure (also logged), and at the end
// "annotate done G PATH" when G games were written or "annotate failed" when
// none were. A PGN error or an illegal move ends the reading: the games
// before it are written. An input that cannot be read and an output that
// cannot be written leave no file: the games go into a temporary file beside
// the output, renamed over it only when complete; an output that is not a
// regular file is refused, and an input that is not one (a FIFO) read once
// into a temporary file. A search of the game in progress is stopped first
// and started again afterwards; the game itself is not touched.
void annotate_games(const char* in_path, const char* out_words);

// The side's winning chances (-1 lost, 0 even, 1 won) at a centipawn score
// of its own view.
double winning_chances(int centipawns);

// The NAG of a move that took its side from the score before to the score
// after (centipawns, the side's own view, held to +-10 pawns): 6 for an
// inaccuracy, 2 for a mistake (also for any loss of 2.5 pawns or more), 4
// for a blunder, else 0.
int move_nag(int before, int after);

// A move's accuracy in per cent (0 to 100) from its side's winning chances
// in per cent before and after it, as lichess computes it.
double move_accuracy(double before, double after);

} // namespace adapter

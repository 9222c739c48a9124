#!/usr/bin/env python3
"""Scores annotated PGN files against a reference engine, one row each.

Every position of the games (read from the first file; every file must hold
the same games with the same moves) is searched by a reference UCI engine
to a fixed depth, with the game's moves before it. A move's drop is the fall
of its side's winning chances by the reference, on the curve lichess uses
(2 / (1 + exp(-0.00368208 cp)) - 1, scores held to +-10 pawns, a mate at the
bound); the same thresholds grade it as they grade every annotator: a drop
of 0.2 or more is a reference mistake, of 0.3 or more a reference blunder.
For each file, the columns are:

  ?? ok      of the moves marked ?? ($4), the share the reference rates a
             mistake or worse;
  blunders   of the reference blunders, the share marked ? or ?? ($2, $4);
  mistakes   of the reference mistakes that are not blunders, the share
             marked at all (?!, ?, ??);
  eval       of the "[%eval]" comments after the moves, the share within
             50 centipawns of the reference (both held to +-10 pawns);
  false ??   moves marked ?? that lose at most 20 centipawns by the
             reference.

    PYTHONPATH=../shared/python tools/annotate-score.py a.pgn b.pgn \\
        --engine stockfish --depth 20 --jobs 4 --cache ref.json

--list names the ?? the reference does not confirm and the reference
blunders left unmarked.
"""

import argparse
import concurrent.futures
import json
import math
import os
import re
import sys
import types

import chess
import chess.pgn

BOUND = 1000  # as annotate-check.py holds its scores
CURVE = 0.00368208
MISTAKE = 0.2
BLUNDER = 0.3
EVAL_MARGIN = 50
FALSE_MARGIN = 20
EVAL_RE = re.compile(r"\[%eval\s+(#?-?[0-9.]+)\]")


def chances(cp):
    return 2.0 / (1.0 + math.exp(-CURVE * cp)) - 1.0


def load_check():
    """tools/annotate-check.py, whose reading and reference search this shares."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "annotate-check.py")
    module = types.ModuleType("annotate_check")
    module.__file__ = path
    sys.modules["annotate_check"] = module  # for the pool's processes
    with open(path, encoding="utf-8") as source:
        exec(compile(source.read(), path, "exec"), module.__dict__)
    return module


CHECK = load_check()
read_games = CHECK.read_games
positions_of = CHECK.game_positions
side_values = CHECK.side_values


def eval_value(node):
    """The annotation's evaluation after the node's move, White's view, held."""
    text = " ".join(node.comments) if hasattr(node, "comments") else node.comment
    found = EVAL_RE.search(text or "")
    if not found:
        return None
    text = found.group(1)
    if text.startswith("#"):
        mate = int(text[1:])
        if mate == 0:
            # The side to move is mated.
            return -BOUND if node.board().turn == chess.WHITE else BOUND
        return BOUND if mate > 0 else -BOUND
    return max(-BOUND, min(BOUND, round(float(text) * 100)))


def key_of(depth, boards):
    return f"{depth} {boards[0].fen()} " + " ".join(m.uci() for m in boards[-1].move_stack)


def score_file(path, reference_games, values, listing):
    games = read_games(path)
    if len(games) != len(reference_games):
        raise SystemExit(f"{path}: {len(games)} games, the first file has {len(reference_games)}")
    marked = confirmed = false_marks = 0
    blunders = caught_blunders = mistakes = caught_mistakes = 0
    evals = close_evals = 0
    for number, (game, reference, value) in enumerate(zip(games, reference_games, values), 1):
        nodes = list(game.mainline())
        if [n.move for n in nodes] != list(reference.mainline_moves()):
            raise SystemExit(f"{path}: game {number} differs from the first file's")
        for ply, node in enumerate(nodes):
            before = value[ply]
            after = -value[ply + 1]
            drop = chances(before) - chances(after)
            loss = before - after
            nags = node.nags
            parent = node.parent.board()
            where = (f"game {number} {parent.fullmove_number}"
                     f"{'.' if parent.turn else '...'} {parent.san(node.move)}")
            if 4 in nags:
                marked += 1
                if drop >= MISTAKE:
                    confirmed += 1
                elif listing:
                    print(f"{path}: ?? not confirmed: {where} (reference {before} -> {after})")
                if loss <= FALSE_MARGIN:
                    false_marks += 1
            if drop >= BLUNDER:
                blunders += 1
                if 2 in nags or 4 in nags:
                    caught_blunders += 1
                elif listing:
                    print(f"{path}: blunder not marked: {where} (reference {before} -> "
                          f"{after}, nags {sorted(nags)})")
            elif drop >= MISTAKE:
                mistakes += 1
                if nags & {2, 4, 6}:
                    caught_mistakes += 1
            shown = eval_value(node)
            if shown is not None:
                evals += 1
                white = value[ply + 1] if node.board().turn == chess.WHITE else -value[ply + 1]
                if abs(shown - white) <= EVAL_MARGIN:
                    close_evals += 1

    def share(part, whole):
        return f"{100.0 * part / whole:5.1f} % ({part}/{whole})" if whole else "n/a"

    return (f"{path}: ?? ok {share(confirmed, marked)} | blunders {share(caught_blunders, blunders)}"
            f" | mistakes {share(caught_mistakes, mistakes)} | eval {share(close_evals, evals)}"
            f" | false ?? {false_marks}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("pgn", nargs="+")
    parser.add_argument("--engine", default="stockfish")
    parser.add_argument("--depth", type=int, default=20)
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--cache")
    parser.add_argument("--list", action="store_true")
    args = parser.parse_args()

    reference_games = read_games(args.pgn[0])
    boards = [positions_of(g) for g in reference_games]
    keys = [key_of(args.depth, b) for b in boards]
    cache = {}
    if args.cache and os.path.exists(args.cache):
        with open(args.cache, encoding="utf-8") as handle:
            cache = json.load(handle)
    missing = [i for i, key in enumerate(keys) if key not in cache]
    jobs = [([args.engine], args.depth, boards[i]) for i in missing]
    with concurrent.futures.ProcessPoolExecutor(max_workers=args.jobs) as pool:
        for i, found in zip(missing, pool.map(side_values, jobs)):
            cache[keys[i]] = found
            if args.cache:
                with open(args.cache, "w", encoding="utf-8") as handle:
                    json.dump(cache, handle)
    values = [cache[key] for key in keys]
    for path in args.pgn:
        print(score_file(path, reference_games, values, args.list))
    return 0


if __name__ == "__main__":
    sys.exit(main())

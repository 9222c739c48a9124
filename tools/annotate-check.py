#!/usr/bin/env python3
"""Judges an annotated PGN file against a stronger engine.

Every position of every game in the file (as written by the console's
"annotate") is searched by a reference UCI engine to a fixed depth, and each
move's loss is measured by it: the reference's score before the move minus its
score after, from the mover's point of view, both held to +-10 pawns (a mate
counts as 10 pawns), so that shuffling inside a decided position loses
nothing. Then, for the NAGs the annotation gave:

  - of the moves marked ?? ($4), the share that lose at least 2 pawns by the
    reference or turn its win (+3 pawns or more) into a draw or a loss
    (+0.5 pawns or less);
  - of the moves that lose at least 3 pawns by the reference, the share marked
    ? ($2) or ?? ($4).

    PYTHONPATH=../shared/python tools/annotate-check.py annotated.pgn \\
        --engine stockfish --depth 18 --jobs 4

--list prints every move counted in either figure that the annotation and the
reference judge differently; --cache FILE keeps the reference's values of each
game (by its moves and depth) for the next run.
"""

import argparse
import concurrent.futures
import json
import os
import sys

import chess
import chess.engine
import chess.pgn

BOUND = 1000  # centipawns
WIN = 300
DRAWN = 50
BLUNDER_LOSS = 200
BIG_LOSS = 300


def held(score):
    """A PovScore's value for its side, in centipawns held to the bound."""
    return max(-BOUND, min(BOUND, score.score(mate_score=100000)))


def read_games(path):
    games = []
    with open(path, encoding="utf-8", errors="replace") as handle:
        while True:
            game = chess.pgn.read_game(handle)
            if game is None:
                return games
            if game.errors:
                raise SystemExit(f"{path}: {game.errors[0]}")
            games.append(game)


def game_positions(game):
    """The board of every position of the game's main line, with its history."""
    board = game.board()
    positions = [board.copy()]
    for move in game.mainline_moves():
        board.push(move)
        positions.append(board.copy())
    return positions


def side_values(job):
    """The reference's value of each position for its side to move."""
    command, depth, positions = job
    engine = chess.engine.SimpleEngine.popen_uci(command)
    try:
        engine.configure({"Threads": 1, "Hash": 64})
        values = []
        for board in positions:
            if board.is_checkmate():
                values.append(-BOUND)
            elif board.is_stalemate() or board.is_insufficient_material():
                values.append(0)
            else:
                info = engine.analyse(board, chess.engine.Limit(depth=depth))
                values.append(held(info["score"].relative))
        return values
    finally:
        engine.quit()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("pgn")
    parser.add_argument("--engine", default="stockfish")
    parser.add_argument("--depth", type=int, default=18)
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--list", action="store_true")
    parser.add_argument("--cache")
    args = parser.parse_args()

    games = read_games(args.pgn)
    jobs = [([args.engine], args.depth, game_positions(g)) for g in games]
    cache = {}
    if args.cache and os.path.exists(args.cache):
        with open(args.cache, encoding="utf-8") as handle:
            cache = json.load(handle)
    keys = [f"{args.depth} {positions[0].fen()} "
            + " ".join(m.uci() for m in positions[-1].move_stack)
            for _, _, positions in jobs]
    missing = [i for i, key in enumerate(keys) if key not in cache]
    with concurrent.futures.ProcessPoolExecutor(max_workers=args.jobs) as pool:
        for i, found in zip(missing, pool.map(side_values, [jobs[i] for i in missing])):
            cache[keys[i]] = found
    values = [cache[key] for key in keys]
    if args.cache:
        with open(args.cache, "w", encoding="utf-8") as handle:
            json.dump(cache, handle)

    moves = marked_blunders = confirmed_blunders = 0
    big_losses = caught_losses = 0
    marks = {2: 0, 4: 0, 6: 0}
    for number, (game, (_, _, positions), value) in enumerate(zip(games, jobs, values), 1):
        for ply, node in enumerate(game.mainline()):
            moves += 1
            before = value[ply]
            after = -value[ply + 1]
            loss = max(0, before - after)
            nags = node.nags
            for nag in marks:
                if nag in nags:
                    marks[nag] += 1
            where = f"game {number} {positions[ply].fullmove_number}" \
                    f"{'.' if positions[ply].turn else '...'} {node.san()}"
            if 4 in nags:
                marked_blunders += 1
                if loss >= BLUNDER_LOSS or (before >= WIN and after <= DRAWN):
                    confirmed_blunders += 1
                elif args.list:
                    print(f"?? not confirmed: {where} (reference {before} -> {after})")
            if loss >= BIG_LOSS:
                big_losses += 1
                if 2 in nags or 4 in nags:
                    caught_losses += 1
                elif args.list:
                    print(f"loss not marked: {where} (reference {before} -> {after}, "
                          f"nags {sorted(nags)})")

    def share(part, whole):
        return f"{100.0 * part / whole:.1f} %" if whole else "n/a"

    print(f"{len(games)} games, {moves} moves; marked: {marks[6]} ?!, {marks[2]} ?, "
          f"{marks[4]} ??")
    print(f"moves marked ??: {marked_blunders}, losing >= 2 pawns (or a win) by the "
          f"reference: {confirmed_blunders} ({share(confirmed_blunders, marked_blunders)})")
    print(f"moves losing >= 3 pawns by the reference: {big_losses}, marked ? or ??: "
          f"{caught_losses} ({share(caught_losses, big_losses)})")
    return 0


if __name__ == "__main__":
    sys.exit(main())

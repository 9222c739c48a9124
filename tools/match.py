#!/usr/bin/env python3
"""Plays matches between chess engines for strength and stability measurements.

Engines are given as "uci:COMMAND" or "cecp:COMMAND". A separate stockfish
process referees every move (its "go perft 1" lists the legal moves), so an
illegal move, a crash or a time forfeit is caught and counted.

    tools/match.py --games 20 --jobs 4 --tc 10+0.1 "uci:build/quarnchess -u" "uci:glaurung;Threads=1"
"""

import argparse
import concurrent.futures
import os
import select
import shlex
import subprocess
import sys
import time

REFEREE = os.environ.get("REFEREE", "/usr/games/stockfish")

# Short opening lines so that a match is not the same game again and again;
# each is played with colours reversed.
OPENINGS = [
    "e2e4 e7e5 g1f3 b8c6", "d2d4 d7d5 c2c4 e7e6", "e2e4 c7c5 g1f3 d7d6",
    "d2d4 g8f6 c2c4 g7g6", "e2e4 e7e6 d2d4 d7d5", "c2c4 e7e5 b1c3 g8f6",
    "e2e4 c7c6 d2d4 d7d5", "g1f3 d7d5 g2g3 g8f6", "d2d4 g8f6 c2c4 e7e6",
    "e2e4 e7e5 f1c4 g8f6", "d2d4 d7d5 g1f3 g8f6", "e2e4 d7d6 d2d4 g8f6",
    "e2e4 c7c5 b1c3 b8c6", "d2d4 f7f5 g2g3 g8f6", "c2c4 c7c5 g1f3 b8c6",
    "e2e4 g7g6 d2d4 f8g7",
]


class Process:
    def __init__(self, command):
        self.proc = subprocess.Popen(shlex.split(command), stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                     bufsize=0)
        self.buffer = b""

    def send(self, line):
        try:
            self.proc.stdin.write((line + "\n").encode())
            self.proc.stdin.flush()
        except (BrokenPipeError, OSError):
            pass

    def read_line(self, timeout):
        deadline = time.monotonic() + timeout
        while b"\n" not in self.buffer:
            left = deadline - time.monotonic()
            if left <= 0:
                return None
            ready, _, _ = select.select([self.proc.stdout], [], [], left)
            if not ready:
                return None
            chunk = os.read(self.proc.stdout.fileno(), 65536)
            if not chunk:
                return None
            self.buffer += chunk
        line, self.buffer = self.buffer.split(b"\n", 1)
        return line.decode(errors="replace").rstrip("\r")

    def wait_for(self, predicate, timeout):
        deadline = time.monotonic() + timeout
        while True:
            line = self.read_line(max(0.0, deadline - time.monotonic()))
            if line is None:
                return None
            if predicate(line):
                return line

    def close(self):
        try:
            self.proc.kill()
            self.proc.wait(timeout=5)
        except Exception:
            pass


class Referee:
    def __init__(self):
        self.p = Process(REFEREE)
        self.p.send("uci")
        self.p.wait_for(lambda l: l == "uciok", 10)

    def legal_moves_and_fen(self, moves):
        self.p.send("position startpos moves " + " ".join(moves) if moves else "position startpos")
        self.p.send("go perft 1")
        legal = set()
        while True:
            line = self.p.read_line(10)
            if line is None:
                raise RuntimeError("referee stopped answering")
            if line.startswith("Nodes searched"):
                break
            if ":" in line:
                move = line.split(":")[0].strip()
                if 4 <= len(move) <= 5:
                    legal.add(move)
        self.p.send("d")
        fen, checkers = "", ""
        while True:
            line = self.p.read_line(10)
            if line is None:
                raise RuntimeError("referee stopped answering")
            if line.startswith("Fen:"):
                fen = line[4:].strip()
            if line.startswith("Checkers:"):
                checkers = line[9:].strip()
                break
        return legal, fen, checkers


class UciEngine:
    def __init__(self, command, options=()):
        self.name = command
        self.p = Process(command)
        self.p.send("uci")
        if self.p.wait_for(lambda l: l == "uciok", 10) is None:
            raise RuntimeError(command + ": no uciok")
        for name, value in options:
            self.p.send("setoption name %s value %s" % (name, value))

    def new_game(self):
        self.p.send("ucinewgame")
        self.p.send("isready")
        self.p.wait_for(lambda l: l == "readyok", 30)

    def move(self, moves, clocks, inc, side, timeout):
        self.p.send("position startpos moves " + " ".join(moves) if moves else "position startpos")
        self.p.send("go wtime %d btime %d winc %d binc %d"
                    % (clocks[0] * 1000, clocks[1] * 1000, inc * 1000, inc * 1000))
        line = self.p.wait_for(lambda l: l.startswith("bestmove"), timeout)
        if line is None:
            return None
        parts = line.split()
        return parts[1] if len(parts) > 1 else ""

    def opponent_moved(self, move):
        pass

    def close(self):
        self.p.send("quit")
        time.sleep(0.05)
        self.p.close()


class CecpEngine:
    def __init__(self, command):
        self.name = command
        self.p = Process(command)
        self.p.send("xboard")
        self.p.send("protover 2")
        self.usermove = False
        deadline = time.monotonic() + 3
        while time.monotonic() < deadline:
            line = self.p.read_line(deadline - time.monotonic())
            if line is None:
                break
            if line.startswith("feature"):
                if "usermove=1" in line:
                    self.usermove = True
                if "done=1" in line:
                    break

    def new_game(self, base, inc):
        self.p.send("new")
        self.p.send("easy")
        self.p.send("force")
        minutes, seconds = divmod(int(base), 60)
        self.p.send("level 0 %d:%02d %g" % (minutes, seconds, inc))
        self.p.send("nopost")

    def send_move(self, move):
        self.p.send(("usermove " if self.usermove else "") + move)

    def move(self, moves, clocks, inc, side, timeout):
        self.p.send("time %d" % int(clocks[side] * 100))
        self.p.send("otim %d" % int(clocks[1 - side] * 100))
        self.p.send("go")
        line = self.p.wait_for(lambda l: l.startswith("move "), timeout)
        self.p.send("force")
        if line is None:
            return None
        move = line.split()[-1]
        # Some engines write castling in SAN even in coordinate mode.
        castles = {"O-O": ("e1g1", "e8g8"), "O-O-O": ("e1c1", "e8c8")}
        move = move.rstrip("+#")
        if move in castles:
            move = castles[move][side]
        return move

    def opponent_moved(self, move):
        self.send_move(move)

    def close(self):
        self.p.send("quit")
        time.sleep(0.05)
        self.p.close()


def make_engine(description):
    kind, _, rest = description.partition(":")
    # "uci:COMMAND;Name=value;..." sets UCI options (e.g. Threads=1 for a fair match).
    command, *settings = rest.split(";")
    options = [tuple(s.split("=", 1)) for s in settings if "=" in s]
    if kind == "uci":
        return UciEngine(command, options)
    if kind == "cecp":
        return CecpEngine(command)
    raise SystemExit("engine must be uci:COMMAND or cecp:COMMAND: " + description)


def insufficient(fen):
    board = fen.split()[0]
    pieces = [c for c in board if c.isalpha() and c not in "Kk"]
    return not pieces or (len(pieces) == 1 and pieces[0] in "NBnb")


def play_game(white, black, opening, base, inc, referee, max_plies=400):
    engines = [white, black]
    for e in engines:
        if isinstance(e, CecpEngine):
            e.new_game(base, inc)
        else:
            e.new_game()
    moves = opening.split()
    for e in engines:
        for m in moves:
            e.opponent_moved(m)
    clocks = [float(base), float(base)]
    seen = {}
    while True:
        legal, fen, checkers = referee.legal_moves_and_fen(moves)
        side = 0 if fen.split()[1] == "w" else 1
        if not legal:
            if checkers:
                return ("0-1" if side == 0 else "1-0"), "mate", moves
            return "1/2-1/2", "stalemate", moves
        key = " ".join(fen.split()[:4])
        seen[key] = seen.get(key, 0) + 1
        if seen[key] >= 3:
            return "1/2-1/2", "repetition", moves
        if int(fen.split()[4]) >= 100:
            return "1/2-1/2", "fifty moves", moves
        if insufficient(fen):
            return "1/2-1/2", "insufficient material", moves
        if len(moves) >= max_plies:
            return "1/2-1/2", "adjudicated", moves
        mover = engines[side]
        start = time.monotonic()
        move = mover.move(moves, clocks, inc, side, clocks[side] + 5)
        used = time.monotonic() - start
        loser = "0-1" if side == 0 else "1-0"
        if move is None:
            return loser, "no answer (crash or hang) by " + mover.name, moves
        clocks[side] -= used
        if clocks[side] < 0:
            return loser, "time forfeit by " + mover.name, moves
        clocks[side] += inc
        if move not in legal:
            return loser, "illegal move %s by %s" % (move, mover.name), moves
        moves.append(move)
        engines[1 - side].opponent_moved(move)


def play_numbered(game, args, base, inc):
    """One game of the match on its own referee; returns (points, reason, text)."""
    referee = Referee()
    first, second = make_engine(args.first), make_engine(args.second)
    try:
        opening = OPENINGS[(game // 2) % len(OPENINGS)]
        swap = game % 2 == 1
        white, black = (second, first) if swap else (first, second)
        result, reason, moves = play_game(white, black, opening, base, inc, referee)
    finally:
        first.close()
        second.close()
        referee.p.close()
    points = {"1-0": (1, 0), "0-1": (0, 1), "1/2-1/2": (0.5, 0.5)}[result]
    if swap:
        points = (points[1], points[0])
    record = ('[White "%s"]\n[Black "%s"]\n[Result "%s"]\n[Termination "%s"]\n\n%s %s\n\n'
              % (white.name, black.name, result, reason, " ".join(moves), result))
    line = "game %d: %s vs %s: %s (%s, %d plies)" % (game + 1, white.name, black.name, result, reason, len(moves))
    return points, reason, line, record


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("first")
    parser.add_argument("second")
    parser.add_argument("--games", type=int, default=10)
    parser.add_argument("--tc", default="10+0.1", help="seconds+increment per side")
    parser.add_argument("--pgn", help="append the games to this file")
    parser.add_argument("--jobs", type=int, default=1, help="games played at the same time")
    args = parser.parse_args()
    base, _, inc = args.tc.partition("+")
    base, inc = float(base), float(inc or 0)
    score = [0.0, 0.0]
    faults = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        futures = [pool.submit(play_numbered, game, args, base, inc) for game in range(args.games)]
        for future in concurrent.futures.as_completed(futures):
            points, reason, line, record = future.result()
            score[0] += points[0]
            score[1] += points[1]
            if "forfeit" in reason or "illegal" in reason or "no answer" in reason:
                faults += 1
            print("%s  score %.1f-%.1f" % (line, score[0], score[1]), flush=True)
            if args.pgn:
                with open(args.pgn, "a") as f:
                    f.write(record)
    print("final: %s %.1f - %.1f %s; faults %d" % (args.first, score[0], score[1], args.second, faults))
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Soak test: many fast games in both protocols against real opponents.

The match runner cutechess-cli plays the games (`quarnchess -u` over UCI and
`quarnchess -x` over CECP, several at once) and adjudicates what it sees.
Every game it records is then replayed move by move on a separate stockfish
process, the referee, which must find each move legal and must agree with a
checkmate or stalemate that ended the game. Counted per protocol, for the
program under test and for its opponents apart:

  crash    the engine disconnected or died, or could not be started
  hang     its connection stalled, it did not end after "quit", a game was
           not recorded, or the runner itself had to be killed
  illegal  an illegal move, seen by the runner or by the referee
  forfeit  a loss on time
  claim    an invalid or unexpected result claim, a mate or stalemate the
           referee does not see, or a game that ended at its first ply
  stderr   lines the program wrote to standard error (fatal errors, sanitizers)
  warn     runner warnings about the program (illegal PV or ponder moves ...)

Exit status 1 when any count of the program under test is not zero.

    tools/soak.py --uci-games 20 --xboard-games 20 --concurrency 6
"""

import argparse
import concurrent.futures
import os
import re
import select
import shutil
import subprocess
import sys
import tempfile
import time

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
COLUMNS = ["games", "crash", "hang", "illegal", "forfeit", "claim", "stderr", "warn"]
FAILING = COLUMNS[1:]
NAME = "quarn"


def find_cutechess():
    candidates = [os.environ.get("CUTECHESS", ""),
                  os.path.join(REPO, "..", "shared", "tools", "cutechess-cli"),
                  os.path.join(REPO, "..", "..", "shared", "tools", "cutechess-cli"),
                  shutil.which("cutechess-cli") or ""]
    for path in candidates:
        if path and os.access(path, os.X_OK):
            return os.path.abspath(path)
    raise SystemExit("cutechess-cli not found: set CUTECHESS or --cutechess")


class Referee:
    """A stockfish process asked for the legal moves and the FEN of a position."""

    def __init__(self, command):
        self.proc = subprocess.Popen([command], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, bufsize=0)
        self.buffer = b""
        self.send("uci")
        self.wait_for(lambda line: line == "uciok")

    def send(self, line):
        self.proc.stdin.write((line + "\n").encode())

    def read_line(self, timeout=20):
        deadline = time.monotonic() + timeout
        while b"\n" not in self.buffer:
            left = deadline - time.monotonic()
            ready, _, _ = select.select([self.proc.stdout], [], [], max(left, 0))
            if not ready:
                raise RuntimeError("referee stopped answering")
            chunk = os.read(self.proc.stdout.fileno(), 65536)
            if not chunk:
                raise RuntimeError("referee ended")
            self.buffer += chunk
        line, _, self.buffer = self.buffer.partition(b"\n")
        return line.decode(errors="replace").strip()

    def wait_for(self, predicate):
        while True:
            line = self.read_line()
            if predicate(line):
                return line

    def position(self, moves):
        """(legal coordinate moves, FEN, in check) after the moves from the start."""
        self.send("position startpos" + (" moves " + " ".join(moves) if moves else ""))
        self.send("go perft 1")
        legal = []
        while True:
            line = self.read_line()
            if line.startswith("Nodes searched"):
                break
            move, colon, _ = line.partition(":")
            if colon and 4 <= len(move.strip()) <= 5:
                legal.append(move.strip())
        self.send("d")
        fen, checkers = "", ""
        while True:
            line = self.read_line()
            if line.startswith("Fen:"):
                fen = line[4:].strip()
            elif line.startswith("Checkers:"):
                checkers = line[9:].strip()
                break
        return legal, fen, bool(checkers)

    def close(self):
        try:
            self.send("quit")
            self.proc.wait(timeout=5)
        except Exception:
            self.proc.kill()


def board_of(fen):
    """Square name -> piece letter for the FEN's placement field."""
    board = {}
    for rank_index, row in enumerate(fen.split()[0].split("/")):
        file_index = 0
        for c in row:
            if c.isdigit():
                file_index += int(c)
            else:
                board["abcdefgh"[file_index] + str(8 - rank_index)] = c
                file_index += 1
    return board


SAN = re.compile(r"^([KQRBN])?([a-h])?([1-8])?x?([a-h][1-8])(?:=?([QRBN]))?$")


def san_to_move(san, legal, fen):
    """The one legal coordinate move the SAN names, or None."""
    text = san.rstrip("+#!?")
    board = board_of(fen)
    white = fen.split()[1] == "w"
    if text in ("O-O", "O-O-O", "0-0", "0-0-0"):
        rank = "1" if white else "8"
        to_file = "g" if text.count("O") + text.count("0") == 2 else "c"
        want = "e" + rank + to_file + rank
        return want if want in legal and board.get("e" + rank, "").upper() == "K" else None
    match = SAN.match(text)
    if not match:
        return None
    piece, from_file, from_rank, dest, promo = match.groups()
    piece = piece or "P"
    found = []
    for move in legal:
        if move[2:4] != dest:
            continue
        if board.get(move[0:2], "").upper() != piece:
            continue
        if from_file and move[0] != from_file or from_rank and move[1] != from_rank:
            continue
        if (move[4:] or None) != (promo.lower() if promo else None):
            continue
        found.append(move)
    return found[0] if len(found) == 1 else None


def parse_pgn(text):
    """Each game as (tags, SAN moves, last comment)."""
    games = []
    for block in re.split(r"\n(?=\[Event )", text.strip()):
        if not block.strip():
            continue
        tags = dict(re.findall(r'^\[(\w+) "(.*)"\]$', block, re.M))
        body = "\n".join(l for l in block.splitlines() if not l.startswith("["))
        comments = re.findall(r"\{([^}]*)\}", body)
        body = re.sub(r"\{[^}]*\}", " ", body)
        body = re.sub(r"\([^)]*\)", " ", body)
        moves = [t for t in body.split()
                 if not re.match(r"^\d+\.+$", t) and t not in ("1-0", "0-1", "1/2-1/2", "*")]
        moves = [re.sub(r"^\d+\.+", "", t) for t in moves]
        games.append((tags, [m for m in moves if m], comments[-1] if comments else ""))
    return games


def referee_game(referee, tags, sans, last_comment):
    """A list of (colour, fault) the referee finds in one recorded game."""
    faults = []
    moves = []
    for san in sans:
        legal, fen, _ = referee.position(moves)
        move = san_to_move(san, legal, fen)
        if move is None:
            colour = "White" if fen.split()[1] == "w" else "Black"
            faults.append((colour, "illegal", "ply %d %s not legal in %s" % (len(moves) + 1, san, fen)))
            return faults
        moves.append(move)
    legal, fen, check = referee.position(moves)
    reason = last_comment.split(",")[-1].strip()
    ended = re.match(r"^(White|Black) mates$", reason)
    if ended:
        loser = "Black" if ended.group(1) == "White" else "White"
        if legal or not check or (fen.split()[1] == "w") != (loser == "White"):
            faults.append((ended.group(1), "claim", "%s but not mate: %s" % (reason, fen)))
    elif reason == "Draw by stalemate" and (legal or check):
        faults.append(("White", "claim", "stalemate claimed in %s" % fen))
    return faults


def runner_faults(tags, moves, last_comment):
    """A list of (player, fault, why) from how the runner ended one game."""
    reason = last_comment.split(",")[-1].strip()
    colours = {"White": tags.get("White", "?"), "Black": tags.get("Black", "?")}
    other = {"White": "Black", "Black": "White"}
    # (pattern, fault, whether the colour named is the winner rather than the culprit)
    rules = [(r"^(White|Black) disconnects", "crash", False),
             (r"^(White|Black)'s connection stalls", "hang", False),
             (r"^(White|Black) makes an illegal move", "illegal", False),
             (r"^(White|Black) loses on time", "forfeit", False),
             (r"^(White|Black) wins by adjudication: Invalid result claim", "claim", True),
             (r"^(White|Black) .*result claim", "claim", False)]
    found = []
    for pattern, column, names_winner in rules:
        m = re.match(pattern, reason)
        if m:
            colour = other[m.group(1)] if names_winner else m.group(1)
            found.append((colours[colour], column, reason))
            break
    if len(moves) < 2 and not found:
        # A game that ends before both sides have moved has not been played:
        # the side that resigned or claimed is at fault, else both are suspect.
        m = re.match(r"^(White|Black) ", reason)
        culprits = [colours[m.group(1)]] if m else list(colours.values())
        for player in culprits:
            found.append((player, "claim", "ended at ply %d: %s" % (len(moves), reason)))
    return found


class Matchup:
    def __init__(self, protocol, opponent, games):
        self.protocol = protocol  # "uci" or "xboard"
        self.opponent = opponent  # "stockfish:SKILL" or "fairymax"
        self.games = games

    @property
    def label(self):
        return "%s vs %s" % ("-u" if self.protocol == "uci" else "-x", self.opponent)


def opponent_args(opponent, args):
    kind, _, level = opponent.partition(":")
    if kind == "stockfish":
        skill = level or "1"
        return ["-engine", "name=stockfish-%s" % skill, "cmd=" + args.stockfish, "proto=uci",
                "option.Skill Level=" + skill, "option.Threads=1", "option.Hash=16",
                # Its default reserve loses games on time at fast controls on a busy machine.
                "option.Move Overhead=100"]
    if kind == "fairymax":
        return ["-engine", "name=fairymax", "cmd=" + args.fairymax, "proto=xboard"]
    raise SystemExit("unknown opponent %s (stockfish:SKILL or fairymax)" % opponent)


def run_matchup(matchup, args, work):
    """Plays one matchup; returns (pgn text, runner output, stderr text, killed)."""
    name = "%s-%s" % (matchup.protocol, matchup.opponent.replace(":", ""))
    dir_ = os.path.join(work, name)
    os.makedirs(dir_, exist_ok=True)
    shutil.copy(os.path.join(REPO, "data", "viduruveda.ini"), dir_)
    pgn = os.path.join(dir_, "games.pgn")
    errors = os.path.join(dir_, "stderr.txt")
    flag = "-u" if matchup.protocol == "uci" else "-x"
    command = [args.cutechess,
               "-engine", "name=" + NAME, "cmd=" + args.binary, "arg=" + flag,
               "proto=" + matchup.protocol, "dir=" + dir_, "stderr=" + errors]
    command += opponent_args(matchup.opponent, args)
    command += ["-each", "tc=" + args.tc, "-games", str(matchup.games),
                "-concurrency", str(args.concurrency), "-recover", "-pgnout", pgn]
    if args.timemargin is not None:
        command[command.index("-each") + 1:command.index("-each") + 1] = ["timemargin=%d" % args.timemargin]
    base, _, inc = args.tc.partition("+")
    # Generous: every game at twice its full clock time, plus start-up.
    per_game = 2 * 2 * (float(base) + 200 * float(inc or 0)) + 10
    limit = per_game * matchup.games / args.concurrency + 120
    env = dict(os.environ)
    env.setdefault("DIDEVIDADI_RIRERADIDO", os.path.join(REPO, "build", "data"))
    if args.verbose:
        print(" ".join(command), file=sys.stderr)
    killed = False
    with open(os.path.join(dir_, "cutechess.txt"), "w") as out:
        proc = subprocess.Popen(command, stdout=out, stderr=subprocess.STDOUT, cwd=dir_, env=env)
        try:
            proc.wait(timeout=limit)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
            killed = True
    def read(path):
        try:
            with open(path, errors="replace") as f:
                return f.read()
        except OSError:
            return ""
    return read(pgn), read(os.path.join(dir_, "cutechess.txt")), read(errors), killed


def soak(matchups, args, work):
    table = {}  # (matchup label, player) -> counts
    details = []

    def counts(label, player):
        return table.setdefault((label, player), dict.fromkeys(COLUMNS, 0))

    for matchup in matchups:
        started = time.monotonic()
        pgn, output, errors, killed = run_matchup(matchup, args, work)
        games = parse_pgn(pgn)
        label = matchup.label
        counts(label, NAME)
        if killed:
            counts(label, NAME)["hang"] += 1
            details.append("%s: runner killed after its time limit" % label)
        missing = matchup.games - len(games)
        if missing > 0:
            counts(label, NAME)["hang"] += missing
            details.append("%s: %d games not recorded" % (label, missing))
        for line in output.splitlines():
            # Result claims are counted from the games themselves.
            if line.startswith("Finished game") or "forfeits by invalid result claim" in line:
                continue
            if NAME not in line:
                continue
            if re.search(r"Terminating process of engine " + NAME, line):
                column = "hang"  # it did not end by itself after "quit"
            elif re.search(r"Could not initialize player|[Cc]rash|failed to start", line):
                column = "crash"
            elif re.search(r"[Ww]arning|[Ii]llegal|result claim|Unexpected", line):
                column = "warn"
            else:
                continue
            counts(label, NAME)[column] += 1
            details.append("%s: runner: %s" % (label, line.strip()))
        error_lines = [l for l in errors.splitlines() if l.strip()]
        counts(label, NAME)["stderr"] += len(error_lines)
        details += ["%s: stderr: %s" % (label, l) for l in error_lines[:20]]

        def check(game):
            tags, moves, last = game
            referee = Referee(args.stockfish)
            try:
                return tags, runner_faults(tags, moves, last) + [(tags.get(c, "?"), col, why) for c, col, why in referee_game(referee, tags, moves, last)]
            finally:
                referee.close()

        for tags, moves, _ in games:
            for colour in ("White", "Black"):
                counts(label, tags.get(colour, "?"))["games"] += 1
        with concurrent.futures.ThreadPoolExecutor(max_workers=args.concurrency) as pool:
            for number, (tags, faults) in enumerate(pool.map(check, games), 1):
                for player, column, why in faults:
                    counts(label, player)[column] += 1
                    details.append("%s: game %d of the PGN, %s vs %s: %s by %s: %s" % (
                        label, number, tags.get("White"), tags.get("Black"), column, player, why))
        print("%s: %d games in %.0f s" % (label, len(games), time.monotonic() - started), file=sys.stderr)
    return table, details


def print_table(table):
    width = max(len("%s  %s" % key) for key in table) + 2
    print("%-*s" % (width, "matchup  player") + "".join("%8s" % c for c in COLUMNS))
    totals = dict.fromkeys(COLUMNS, 0)
    for key in sorted(table, key=lambda k: (k[0], k[1] != NAME, k[1])):
        row = table[key]
        print("%-*s" % (width, "%s  %s" % key) + "".join("%8d" % row[c] for c in COLUMNS))
        if key[1] == NAME:
            for c in COLUMNS:
                totals[c] += row[c]
    print("%-*s" % (width, "total  " + NAME) + "".join("%8d" % totals[c] for c in COLUMNS))
    return totals


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0],
                                     formatter_class=argparse.RawDescriptionHelpFormatter, epilog=__doc__)
    parser.add_argument("--binary", default=os.path.join(REPO, "build", "quarnchess"))
    parser.add_argument("--cutechess", default=None)
    parser.add_argument("--stockfish", default=shutil.which("stockfish") or "/usr/games/stockfish")
    parser.add_argument("--fairymax", default=shutil.which("fairymax") or "/usr/games/fairymax")
    parser.add_argument("--uci-games", type=int, default=20, help="games of quarnchess -u")
    parser.add_argument("--xboard-games", type=int, default=20, help="games of quarnchess -x")
    parser.add_argument("--uci-opponents", default="stockfish:1,stockfish:2,stockfish:3")
    parser.add_argument("--xboard-opponents", default="fairymax")
    parser.add_argument("--tc", default="2+0.02", help="seconds+increment per side")
    parser.add_argument("--timemargin", type=int, default=None,
                        help="milliseconds an engine may overstep its clock (runner default when absent)")
    parser.add_argument("--concurrency", type=int, default=6, help="games played at once")
    parser.add_argument("--keep", help="directory that keeps the PGN, runner output and stderr")
    parser.add_argument("--verbose", action="store_true")
    args = parser.parse_args()
    args.binary = os.path.abspath(args.binary)
    args.cutechess = args.cutechess or find_cutechess()
    for tool in (args.binary, args.cutechess, args.stockfish):
        if not os.access(tool, os.X_OK):
            raise SystemExit("not executable: " + tool)

    matchups = []
    for protocol, total, opponents in (("uci", args.uci_games, args.uci_opponents),
                                       ("xboard", args.xboard_games, args.xboard_opponents)):
        names = [o for o in opponents.split(",") if o]
        for i, opponent in enumerate(names):
            share = total // len(names) + (1 if i < total % len(names) else 0)
            if share > 0:
                matchups.append(Matchup(protocol, opponent, share))

    work = os.path.abspath(args.keep) if args.keep else tempfile.mkdtemp(prefix="soak-")
    os.makedirs(work, exist_ok=True)
    try:
        table, details = soak(matchups, args, work)
    finally:
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)
    for line in details:
        print(line)
    totals = print_table(table)
    return 1 if any(totals[c] for c in FAILING) else 0


if __name__ == "__main__":
    sys.exit(main())

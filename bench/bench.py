#!/usr/bin/env python3
"""Times `pakstow-migrate --action migrate` on an empty database against the
database's own command-line client sending the same statements.

For each dialect the statements are captured once per run from the tool's own
SQL trace of a migrate on a fresh database and written to out/<dialect>.sql.
A check run then applies that file with the client and compares the catalog
it leaves with the tool's. After that the two commands take turns (tool,
client; client, tool; ...) with a fresh database before every run; creating
and dropping the database is not timed. Each timed run is a whole process:
start, connect, statements, disconnect, exit. Peak memory is the maximum
resident set size that /usr/bin/time reports.

Connection settings come from the env file of scripts/start-test-servers.sh
(TEST_PG_* and TEST_MYSQL_*). Usage: see bench/README.md, or --help.
"""

from __future__ import annotations

import argparse
import csv
import os
import re
import shutil
import statistics
import subprocess
import sys
import time
from dataclasses import dataclass, field
from pathlib import Path

PSQL = "/usr/lib/postgresql/15/bin/psql"
MARIADB = "mariadb"
SQLITE3 = "sqlite3"
TIME = "/usr/bin/time"

# The settings the tool applies on every SQLite connection.
SQLITE_CONNECT = "PRAGMA busy_timeout = 5000; PRAGMA locking_mode = NORMAL; PRAGMA synchronous = NORMAL;"

# PostgreSQL rejects two of the seven extras on purpose (a GIN index over a
# text column, and one over a column named by a reserved word).
EXPECTED_CLIENT_ERRORS = {"sqlite": 0, "postgres": 2, "mysql": 0}

GOAL_RATIO = 1.1
# Peak RSS goals (the largest run counts): a fixed ceiling, or the client's own largest plus a margin.
GOAL_RSS_KB = {"sqlite": 6 * 1024, "mysql": 9 * 1024}
GOAL_RSS_OVER_CLIENT_KB = {"postgres": 1024}

ANSI = re.compile(r"\x1b\[[0-9;]*m")
STATEMENT_HEAD = re.compile(r"^\[(\d+\.\d{3})ms\] \[rows:[^\]]*\] ")
CONSOLE_LINE = re.compile(r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(?:Z|[+-]\d\d:\d\d) (?:TRC|DBG|INF|WRN|ERR|FTL|PNC|\?\?\?) ")


def parse_trace(raw: bytes) -> list[str]:
    """The statements of a trace, in order."""
    return [statement for _, statement in parse_timed_trace(raw)]


def parse_timed_trace(raw: bytes) -> list[tuple[float, str]]:
    """The statements of a trace, in order, each with the milliseconds its record shows.

    Every trace record starts with CR LF, a line with the date and the caller,
    then "[1.234ms] [rows:1] <statement>", which runs on until the next record
    or a console log line. Access-layer messages ([info], [warn], [error])
    have no such line and are skipped.
    """
    text = ANSI.sub("", raw.decode("utf-8", errors="replace"))
    statements = []
    for record in text.split("\r\n")[1:]:
        lines = record.split("\n")[1:]
        for i, line in enumerate(lines):
            head = STATEMENT_HEAD.match(line)
            if not head:
                continue
            body = [line[head.end():]]
            for more in lines[i + 1:]:
                if CONSOLE_LINE.match(more):
                    break
                body.append(more)
            statements.append((float(head.group(1)), "\n".join(body).rstrip("\n")))
            break
    return statements


def write_sql(statements: list[str], path: Path) -> None:
    """One statement after another, each ended by ";" and a line feed.

    The three clients split their input on ";" outside quotes; psql also knows
    dollar quoting, so the function body between "$$" stays in one piece.
    """
    with path.open("w", encoding="utf-8") as f:
        for s in statements:
            f.write(s if s.rstrip().endswith(";") else s + ";")
            f.write("\n")


@dataclass
class Run:
    ms: float
    maxrss_kb: int
    status: int


def timed(cmd: list[str], env: dict[str, str], stdin: Path | None, stdout: Path, stderr: Path) -> Run:
    """Runs `cmd` to its end: wall time from spawn to reaped exit, and the command's peak RSS.

    The peak comes from /usr/bin/time, not from our own wait4: a child of this
    Python process starts out as a copy of it, and the kernel keeps that
    copy's high-water mark across exec, so every command would show at least
    Python's own 17 MB. /usr/bin/time is a small C program (about 1 MB), and
    both commands pay its start-up alike.
    """
    rss_file = stderr.with_suffix(".rss")
    with open(stdin or os.devnull, "rb") as fin, stdout.open("wb") as fout, stderr.open("wb") as ferr:
        start = time.perf_counter_ns()
        done = subprocess.run([TIME, "-q", "-f", "%M", "-o", str(rss_file)] + cmd, env=env, stdin=fin, stdout=fout,
                              stderr=ferr)
        elapsed = time.perf_counter_ns() - start
    return Run(elapsed / 1e6, int(rss_file.read_text().split()[-1]), done.returncode)


def check(cmd: list[str], env: dict[str, str], what: str) -> str:
    done = subprocess.run(cmd, env=env, stdin=subprocess.DEVNULL, capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit(f"bench: {what} failed ({done.returncode}): {done.stderr.strip()}")
    return done.stdout


@dataclass
class Dialect:
    name: str
    env: dict[str, str]
    database: str
    workdir: Path
    runs: dict[str, list[Run]] = field(default_factory=dict)  # by command label: each tool, "client"

    def fresh(self) -> None: ...
    def drop(self) -> None: ...
    def tool_dsn(self) -> str: ...
    def client_command(self, sql: Path) -> tuple[list[str], Path | None]: ...
    def catalog(self) -> str: ...

    def sql_path(self) -> Path:
        return self.workdir / f"{self.name}.sql"

    def client_errors(self, stderr: Path) -> int:
        return 0


class Sqlite(Dialect):
    directory: Path | None = None  # where the database files go; default <out>/sqlite

    def db_file(self) -> Path:
        return (self.directory or self.workdir / "sqlite") / f"{self.database}.db"

    def fresh(self) -> None:
        self.drop()
        self.db_file().parent.mkdir(parents=True, exist_ok=True)

    def drop(self) -> None:
        for suffix in ("", "-journal", "-wal", "-shm"):
            Path(str(self.db_file()) + suffix).unlink(missing_ok=True)

    def tool_dsn(self) -> str:
        return str(self.db_file())

    def client_command(self, sql: Path) -> tuple[list[str], Path | None]:
        return [SQLITE3, "-init", os.devnull, "-batch", "-cmd", SQLITE_CONNECT, str(self.db_file())], sql

    def catalog(self) -> str:
        return check([SQLITE3, "-init", os.devnull, "-batch", str(self.db_file()),
                      "SELECT type, name, tbl_name FROM sqlite_master ORDER BY 1, 2;"
                      "SELECT name FROM registries ORDER BY 1;"], self.env, "reading the SQLite catalog")

    def client_errors(self, stderr: Path) -> int:
        return sum(1 for line in stderr.read_text(errors="replace").splitlines() if "error" in line.lower())


class Postgres(Dialect):
    def base(self) -> list[str]:
        e = self.env
        return [PSQL, "-X", "-q", "-h", e["TEST_PG_HOST"], "-p", e["TEST_PG_PORT"], "-U", e["TEST_PG_USER"]]

    def admin(self, sql: str) -> None:
        check(self.base() + ["-v", "ON_ERROR_STOP=1", "-d", "postgres", "-c", sql], self.env, sql)

    def fresh(self) -> None:
        self.drop()
        self.admin(f'CREATE DATABASE "{self.database}"')

    def drop(self) -> None:
        self.admin(f'DROP DATABASE IF EXISTS "{self.database}" WITH (FORCE)')

    def tool_dsn(self) -> str:
        e = self.env  # the password travels in PGPASSWORD, for both commands
        return f"host={e['TEST_PG_HOST']} port={e['TEST_PG_PORT']} user={e['TEST_PG_USER']} dbname={self.database}"

    def client_command(self, sql: Path) -> tuple[list[str], Path | None]:
        return self.base() + ["-v", "ON_ERROR_STOP=0", "-d", self.database, "-f", str(sql)], None

    def catalog(self) -> str:
        query = ("SELECT c.relkind, c.relname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace"
                 " WHERE n.nspname = 'public' ORDER BY 1, 2;"
                 "SELECT proname FROM pg_proc WHERE pronamespace = 'public'::regnamespace ORDER BY 1;"
                 "SELECT name FROM registries ORDER BY 1;")
        return check(self.base() + ["-A", "-t", "-d", self.database, "-c", query], self.env,
                     "reading the PostgreSQL catalog")

    def client_errors(self, stderr: Path) -> int:
        return sum(1 for line in stderr.read_text(errors="replace").splitlines() if "ERROR:" in line)


class Mysql(Dialect):
    def base(self) -> list[str]:
        e = self.env  # the password travels in MYSQL_PWD
        return [MARIADB, "--no-defaults", "--default-character-set=utf8mb4", "-h", e["TEST_MYSQL_HOST"],
                "-P", e["TEST_MYSQL_PORT"], "-u", e["TEST_MYSQL_USER"], "--batch"]

    def admin(self, sql: str) -> None:
        check(self.base() + ["-e", sql], self.env, sql)

    def fresh(self) -> None:
        self.admin(f"DROP DATABASE IF EXISTS `{self.database}`; CREATE DATABASE `{self.database}`")

    def drop(self) -> None:
        self.admin(f"DROP DATABASE IF EXISTS `{self.database}`")

    def tool_dsn(self) -> str:
        e = self.env
        return (f"{e['TEST_MYSQL_USER']}:{e['TEST_MYSQL_PASSWORD']}"
                f"@tcp({e['TEST_MYSQL_HOST']}:{e['TEST_MYSQL_PORT']})/{self.database}")

    def client_command(self, sql: Path) -> tuple[list[str], Path | None]:
        return self.base() + ["-D", self.database], sql

    def catalog(self) -> str:
        query = ("SELECT table_name, table_type FROM information_schema.tables WHERE table_schema = DATABASE()"
                 " ORDER BY 1;"
                 "SELECT table_name, index_name, seq_in_index, column_name FROM information_schema.statistics"
                 " WHERE table_schema = DATABASE() ORDER BY 1, 2, 3;"
                 "SELECT name FROM registries ORDER BY 1;")
        return check(self.base() + ["-N", "-D", self.database, "-e", query], self.env, "reading the MySQL catalog")

    def client_errors(self, stderr: Path) -> int:
        return sum(1 for line in stderr.read_text(errors="replace").splitlines() if line.startswith("ERROR"))


DIALECTS = {"sqlite": Sqlite, "postgres": Postgres, "mysql": Mysql}


def make_dialect(name: str, env: dict[str, str], database: str, out: Path, sqlite_dir: Path | None = None) -> Dialect:
    if name not in DIALECTS:
        sys.exit(f"bench: unknown dialect {name!r}")
    dialect = DIALECTS[name](name, env, database, out)
    if isinstance(dialect, Sqlite) and sqlite_dir:
        dialect.directory = sqlite_dir
    return dialect


def require(*programs: str) -> None:
    for program in programs:
        if not shutil.which(program):
            sys.exit(f"bench: {program} is missing")


def command_env() -> dict[str, str]:
    """The environment of every command: no flag defaults for the tool, no colours in its console
    log (the trace stays coloured regardless), and the test servers' passwords where the clients
    read them."""
    env = dict(os.environ)
    env.pop("DB_DRIVER", None)
    env.pop("DATABASE_URL", None)
    env["NO_COLOR"] = "1"
    if "TEST_PG_PASSWORD" in env:
        env["PGPASSWORD"] = env["TEST_PG_PASSWORD"]
    if "TEST_MYSQL_PASSWORD" in env:
        env["MYSQL_PWD"] = env["TEST_MYSQL_PASSWORD"]
    return env


def run_tool(d: Dialect, tool: Path) -> Run:
    out = d.workdir / f"{d.name}.tool.out"
    run = timed([str(tool), "--driver", d.name, "--dsn", d.tool_dsn(), "--action", "migrate"], d.env, None,
                out, d.workdir / f"{d.name}.tool.err")
    if run.status != 0:
        sys.exit(f"bench: pakstow-migrate failed on {d.name} ({run.status}); see {out}")
    return run


def run_client(d: Dialect) -> tuple[Run, int]:
    cmd, stdin = d.client_command(d.sql_path())
    err = d.workdir / f"{d.name}.client.err"
    run = timed(cmd, d.env, stdin, d.workdir / f"{d.name}.client.out", err)
    if run.status != 0:
        sys.exit(f"bench: the {d.name} client failed ({run.status}); see {err}")
    return run, d.client_errors(err)


def capture(d: Dialect, tool: Path) -> None:
    """Writes the statements of one traced migrate to <dialect>.sql and checks the client's result against it."""
    d.fresh()
    run_tool(d, tool)
    statements = parse_trace((d.workdir / f"{d.name}.tool.out").read_bytes())
    if not statements:
        sys.exit(f"bench: no statements in the {d.name} trace")
    write_sql(statements, d.sql_path())
    expected = d.catalog()
    d.fresh()
    _, errors = run_client(d)
    got = d.catalog()
    d.drop()
    if errors != EXPECTED_CLIENT_ERRORS[d.name]:
        sys.exit(f"bench: the {d.name} client reported {errors} errors, expected {EXPECTED_CLIENT_ERRORS[d.name]}")
    if got != expected:
        (d.workdir / f"{d.name}.catalog.tool").write_text(expected)
        (d.workdir / f"{d.name}.catalog.client").write_text(got)
        sys.exit(f"bench: the {d.name} client left another schema than the tool; see {d.workdir}/{d.name}.catalog.*")
    print(f"{d.name}: {len(statements)} statements -> {d.sql_path()}; client gives the same catalog "
          f"({len(expected.splitlines())} lines), {errors} expected errors", flush=True)


def quartiles(xs: list[float]) -> tuple[float, float, float]:
    q1, q2, q3 = statistics.quantiles(xs, n=4, method="inclusive")
    return q1, q2, q3


def megabytes(kbs: list[int]) -> str:
    return f"{statistics.median(kbs) / 1024:.1f}/{max(kbs) / 1024:.1f} MB"


def report(dialects: list[Dialect], tools: dict[str, Path], iterations: int, path: Path) -> str:
    several = len(tools) > 1
    rows = [("dialect",) + (("tool",) if several else ()) +
            ("tool median ms", "tool IQR ms", "client median ms", "client IQR ms", "ratio", "paired ratio (IQR)",
             "tool max RSS (median/max)", "client max RSS (median/max)", "RSS over client (median)", "goal")]
    for d in dialects:
        client = [r.ms for r in d.runs["client"]]
        c1, cm, c3 = quartiles(client)
        crss = [r.maxrss_kb for r in d.runs["client"]]
        for label in tools:
            tool = [r.ms for r in d.runs[label]]
            paired = [t / c for t, c in zip(tool, client)]
            t1, tm, t3 = quartiles(tool)
            p1, pm, p3 = quartiles(paired)
            rss = [r.maxrss_kb for r in d.runs[label]]
            ratio = tm / cm
            rss_goal = GOAL_RSS_KB.get(d.name, max(crss) + GOAL_RSS_OVER_CLIENT_KB.get(d.name, 0))
            over = (statistics.median(rss) - statistics.median(crss)) / 1024
            goal = "met" if ratio <= GOAL_RATIO and max(rss) <= rss_goal else "MISSED"
            rows.append((d.name,) + ((label,) if several else ()) +
                        (f"{tm:.1f}", f"{t1:.1f}-{t3:.1f}", f"{cm:.1f}", f"{c1:.1f}-{c3:.1f}", f"{ratio:.2f}",
                         f"{pm:.2f} ({p1:.2f}-{p3:.2f})", megabytes(rss), megabytes(crss), f"{over:+.2f} MB", goal))
    widths = [max(len(r[i]) for r in rows) for i in range(len(rows[0]))]
    lines = [" | ".join(c.ljust(w) for c, w in zip(r, widths)).rstrip() for r in rows]
    lines.insert(1, "-|-".join("-" * w for w in widths))
    legend = "".join(f"tool {label}: {tool}\n" for label, tool in tools.items()) if several else ""
    text = (f"{iterations} interleaved iterations per dialect; goal: ratio <= {GOAL_RATIO} and tool max RSS "
            f"at most 6 MB on sqlite, 9 MB on mysql, the client's plus 1 MB on postgres\n" + legend +
            "\n".join(lines) + "\n")
    path.write_text(text)
    return text


def main() -> None:
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--tool", type=Path, action="append", required=True,
                    help="a pakstow-migrate binary; give it more than once to time several builds side by side "
                         "(the first one's trace gives the statements)")
    ap.add_argument("--out", type=Path, required=True, help="directory for the .sql files, outputs and results")
    ap.add_argument("--iterations", type=int, default=15)
    ap.add_argument("--dialects", default="sqlite,postgres,mysql")
    ap.add_argument("--sqlite-dir", type=Path,
                    help="directory for the SQLite database files (default <out>/sqlite); one on tmpfs such as "
                         "/dev/shm takes the disk's sync times out and leaves the programs' own costs")
    args = ap.parse_args()

    if args.iterations < 3:
        sys.exit("bench: --iterations must be at least 3")
    env = command_env()
    tools = {f"#{n}": path for n, path in enumerate(args.tool, 1)} if len(args.tool) > 1 else {"tool": args.tool[0]}
    require(PSQL, MARIADB, SQLITE3, TIME, *map(str, args.tool))

    args.out.mkdir(parents=True, exist_ok=True)
    database = f"pakstow_bench_{os.getpid()}"
    dialects = [make_dialect(name, env, database, args.out, args.sqlite_dir) for name in args.dialects.split(",")]

    try:
        for d in dialects:
            capture(d, args.tool[0])
            d.runs = {label: [] for label in [*tools, "client"]}
        with (args.out / "runs.csv").open("w", newline="") as f:
            log = csv.writer(f)
            log.writerow(["iteration", "dialect", "command", "ms", "maxrss_kb", "client_errors"])
            for i in range(1, args.iterations + 1):
                for d in dialects:
                    # The order turns by one each iteration (tool, client; client, tool; ...), so a
                    # steady drift of the machine or a server's work left over from the last drop does
                    # not always land on the same command.
                    labels = [*tools, "client"]
                    shift = (i - 1) % len(labels)
                    times = []
                    for label in labels[shift:] + labels[:shift]:
                        d.fresh()
                        if label == "client":
                            run, errors = run_client(d)
                        else:
                            run, errors = run_tool(d, tools[label]), ""
                        d.runs[label].append(run)
                        log.writerow([i, d.name, label, f"{run.ms:.3f}", run.maxrss_kb, errors])
                        times.append(f"{label} {run.ms:.1f} ms")
                    d.drop()
                    print(f"[{i}/{args.iterations}] {d.name}: {', '.join(times)}", flush=True)
    finally:
        for d in dialects:
            d.drop()
    print()
    print(report(dialects, tools, args.iterations, args.out / "summary.txt"), end="")


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Times a rerun of `pakstow-migrate --action migrate` on drifted stores of growing size, next to the
database's own command-line client sending the same statements, and reads from the tool's own trace
what each value check costs next to the rewrite it guards.

A drifted store is one the tool made, whose tracking row is gone and two of whose columns were
changed by hand to a looser type, then filled with N rows in each of the two tables:

- postgres: packages.size kept as text (declared bigint); audit_log.changes, JSON kept as text
  (declared jsonb);
- sqlite:   packages.cached_at kept as text (declared datetime); audit_log.timestamp kept as text
  (declared datetime), the same kind of drift on another table;
- mysql:    packages.size kept as varchar(32) (declared bigint); audit_log.changes, JSON kept as
  text (declared json).

A rerun brings both columns back: for each, the value check (the traced `SELECT count(...)` on the
table) and the rewrite (the traced `ALTER TABLE` on the servers, the rebuild's
`INSERT INTO ...__temp` on SQLite). Per size the tool and the client take turns, each on a fresh
copy of the drifted store; the client sends the statements of the tool's first traced run there.
Building and copying the store is not timed. Usage: see bench/README.md, or --help.
"""

from __future__ import annotations

import argparse
import csv
import os
import re
import shutil
import statistics
import sys
from dataclasses import dataclass, field
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

import bench  # noqa: E402

GOAL_CHECK_OVER_REWRITE = 0.5
DEFAULT_SIZES = "10000,100000,1000000"
LARGEST = 10_000_000
TIMESTAMP = "'2026-01-01 00:00:00'"
# The drifted SQLite columns hold one time a second, so that no two rows share a value.
SQLITE_TIMESTAMP = "datetime(1767225600 + value, 'unixepoch')"


@dataclass
class Drift:
    table: str
    column: str
    what: str


DRIFTS = {
    "postgres": [Drift("packages", "size", "text -> bigint"), Drift("audit_log", "changes", "JSON text -> jsonb")],
    "sqlite": [Drift("packages", "cached_at", "text -> datetime"), Drift("audit_log", "timestamp", "text -> datetime")],
    "mysql": [Drift("packages", "size", "varchar -> bigint"), Drift("audit_log", "changes", "JSON text -> json")],
}

# The hand-made changes that make the drift, sent once the tool made the store.
DRIFT_SQL = {
    "postgres": ["ALTER TABLE packages ALTER COLUMN size TYPE text",
                 "ALTER TABLE audit_log ALTER COLUMN changes TYPE text",
                 "DELETE FROM pakstow_migrations"],
    # SQLite cannot change a column's type: the stored definition is edited, which leaves the
    # (still empty) table as if it had been made that way.
    "sqlite": ["PRAGMA writable_schema = ON",
               "UPDATE sqlite_master SET sql = replace(sql, '`cached_at` datetime NOT NULL', '`cached_at` text NOT NULL')"
               " WHERE type = 'table' AND name = 'packages'",
               "UPDATE sqlite_master SET sql = replace(sql, '`timestamp` datetime NOT NULL', '`timestamp` text NOT NULL')"
               " WHERE type = 'table' AND name = 'audit_log'",
               "PRAGMA writable_schema = OFF",
               "DELETE FROM pakstow_migrations"],
    "mysql": ["ALTER TABLE packages MODIFY size varchar(32) NOT NULL",
              "ALTER TABLE audit_log MODIFY changes text",
              "DELETE FROM pakstow_migrations"],
}

# N rows in each drifted table: {n} is the count. Sizes are multiples of 37 bytes, JSON documents of
# five members; every value survives the change unaltered, so the check lets each rewrite through.
FILL_SQL = {
    "postgres": [
        "INSERT INTO packages (registry_id, name, version, storage_key, size, cached_at, last_accessed, created_at,"
        " updated_at) SELECT (SELECT min(id) FROM registries), 'pkg-' || g, '1.0.' || g, 'blobs/' || g,"
        f" (g * 37)::text, {TIMESTAMP}, {TIMESTAMP}, {TIMESTAMP}, {TIMESTAMP} FROM generate_series(1, {{n}}) AS g",
        "INSERT INTO audit_log (entity_type, entity_id, action, username, \"timestamp\", changes, ip_address,"
        " user_agent) SELECT 'package', g, 'update', 'user-' || (g % 50), " + TIMESTAMP + ","
        " '{{\"field\": \"size\", \"old\": ' || g || ', \"new\": ' || (g + 1) || ', \"by\": \"user-' || (g % 50)"
        " || '\", \"reason\": \"rescan\"}}', '10.0.0.1', 'npm/10.2' FROM generate_series(1, {n}) AS g",
    ],
    "sqlite": [
        "INSERT INTO packages (registry_id, name, version, storage_key, size, cached_at, last_accessed, created_at,"
        " updated_at) SELECT (SELECT min(id) FROM registries), 'pkg-' || value, '1.0.' || value, 'blobs/' || value,"
        f" value * 37, {SQLITE_TIMESTAMP}, {TIMESTAMP}, {TIMESTAMP}, {TIMESTAMP} FROM generate_series(1, {{n}})",
        "INSERT INTO audit_log (entity_type, entity_id, action, username, `timestamp`, changes, ip_address,"
        " user_agent) SELECT 'package', value, 'update', 'user-' || (value % 50), " + SQLITE_TIMESTAMP + ","
        " '{{\"field\": \"size\", \"old\": ' || value || ', \"new\": ' || (value + 1) || ', \"by\": \"user-'"
        " || (value % 50) || '\", \"reason\": \"rescan\"}}', '10.0.0.1', 'npm/10.2' FROM generate_series(1, {n})",
    ],
    "mysql": [
        "INSERT INTO packages (registry_id, name, version, storage_key, size, cached_at, last_accessed, created_at,"
        " updated_at) SELECT (SELECT min(id) FROM registries), CONCAT('pkg-', seq), CONCAT('1.0.', seq),"
        f" CONCAT('blobs/', seq), seq * 37, {TIMESTAMP}, {TIMESTAMP}, {TIMESTAMP}, {TIMESTAMP} FROM seq_1_to_{{n}}",
        "INSERT INTO audit_log (entity_type, entity_id, action, username, `timestamp`, changes, ip_address,"
        " user_agent) SELECT 'package', seq, 'update', CONCAT('user-', seq % 50), " + TIMESTAMP + ","
        " CONCAT('{{\"field\": \"size\", \"old\": ', seq, ', \"new\": ', seq + 1, ', \"by\": \"user-', seq % 50,"
        " '\", \"reason\": \"rescan\"}}'), '10.0.0.1', 'npm/10.2' FROM seq_1_to_{n}",
    ],
}

# The declared type of a column as the database reports it; {t} and {c} are table and column.
COLUMN_TYPE_SQL = {
    "postgres": "SELECT format_type(atttypid, atttypmod) FROM pg_attribute"
                " WHERE attrelid = '{t}'::regclass AND attname = '{c}'",
    "sqlite": "SELECT type FROM pragma_table_info('{t}') WHERE name = '{c}'",
    "mysql": "SELECT column_type FROM information_schema.columns"
             " WHERE table_schema = DATABASE() AND table_name = '{t}' AND column_name = '{c}'",
}

CATALOG = re.compile(r"information_schema|sqlite_master|pg_catalog|pg_class", re.IGNORECASE)


def quoted(name: str) -> re.Pattern[str]:
    return re.compile(r"[`\"]" + re.escape(name) + r"[`\"]")


def is_check(statement: str, drift: Drift) -> bool:
    """A value check of the drifted table: a `SELECT count(...)` that names it (or its copy)."""
    return (re.match(r"\s*SELECT\s+count\s*\(", statement, re.IGNORECASE) is not None
            and not CATALOG.search(statement)
            and (quoted(drift.table).search(statement) or quoted(drift.table + "__temp").search(statement))
            is not None)


def is_rewrite(statement: str, drift: Drift, dialect: str) -> bool:
    """The statement that rewrites the column: the copy into the rebuilt table on SQLite, the
    column's ALTER TABLE on the servers."""
    if dialect == "sqlite":
        return re.match(r"\s*INSERT INTO [`\"]" + re.escape(drift.table) + r"__temp[`\"]", statement) is not None
    table, column = (re.escape(drift.table), re.escape(drift.column))
    return re.match(r"\s*ALTER TABLE [`\"]" + table + r"[`\"] (ALTER COLUMN [`\"]" + column + r"[`\"] TYPE"
                    r"|MODIFY COLUMN [`\"]" + column + r"[`\"])", statement, re.IGNORECASE) is not None


def traced_ms(trace: list[tuple[float, str]], match) -> float | None:
    """The summed time of the traced statements `match` picks; None when there is none."""
    picked = [ms for ms, statement in trace if match(statement)]
    return sum(picked) if picked else None


class Store:
    """Builds the drifted store of one dialect once per size and gives each run a fresh copy of it."""

    def __init__(self, d: bench.Dialect, tool: Path) -> None:
        self.d = d
        self.tool = tool

    def sql(self, statements: list[str]) -> str:
        return bench.check(self.sql_command(";\n".join(statements) + ";"), self.d.env, f"{self.d.name}: " +
                           statements[0][:60])

    def sql_command(self, script: str) -> list[str]:
        d = self.d
        if isinstance(d, bench.Sqlite):
            return [bench.SQLITE3, "-init", os.devnull, "-batch", str(d.db_file()), script]
        if isinstance(d, bench.Postgres):
            return d.base() + ["-A", "-t", "-v", "ON_ERROR_STOP=1", "-d", d.database, "-c", script]
        return d.base() + ["-N", "-D", d.database, "-e", script]

    def build(self, n: int) -> None:
        """The store as the tool makes it, drifted and filled, in the run's database."""
        d = self.d
        d.fresh()
        out = d.workdir / f"{d.name}.drift-setup.out"
        run = bench.timed([str(self.tool), "--driver", d.name, "--dsn", d.tool_dsn(), "--action", "migrate"], d.env,
                          None, out, out.with_suffix(".err"))
        if run.status != 0:
            sys.exit(f"bench: pakstow-migrate could not make the {d.name} store ({run.status}); see {out}")
        if isinstance(d, bench.Sqlite):  # a schema edit takes effect on the next connection
            self.sql(DRIFT_SQL[d.name][:4])
            self.sql(DRIFT_SQL[d.name][4:])
        else:
            self.sql(DRIFT_SQL[d.name])
        self.sql([s.format(n=n) for s in FILL_SQL[d.name]])

    def prepare(self, n: int) -> None:
        self.build(n)

    def fresh(self) -> None:
        """A fresh copy of the drifted store under the run's name."""

    def drop(self) -> None:
        self.d.drop()

    def column_types(self) -> list[str]:
        return [self.sql([COLUMN_TYPE_SQL[self.d.name].format(t=x.table, c=x.column)]).strip()
                for x in DRIFTS[self.d.name]]


class SqliteStore(Store):
    """Copies the file built once."""

    def template(self) -> Path:
        return self.d.db_file().with_suffix(".template")

    def prepare(self, n: int) -> None:
        self.build(n)
        shutil.copyfile(self.d.db_file(), self.template())

    def fresh(self) -> None:
        self.d.fresh()
        shutil.copyfile(self.template(), self.d.db_file())

    def drop(self) -> None:
        self.d.drop()
        self.template().unlink(missing_ok=True)


class PostgresStore(Store):
    """Builds under a template name and makes each run's database from that template."""

    def prepare(self, n: int) -> None:
        run_name = self.d.database
        self.d.database = run_name + "_template"
        try:
            self.build(n)
        finally:
            self.d.database = run_name

    def fresh(self) -> None:
        self.d.drop()
        self.d.admin(f'CREATE DATABASE "{self.d.database}" TEMPLATE "{self.d.database}_template"')

    def drop(self) -> None:
        self.d.drop()
        self.d.admin(f'DROP DATABASE IF EXISTS "{self.d.database}_template" WITH (FORCE)')


class MysqlStore(Store):
    """MariaDB has no cheap copy of a database: every run gets the store built again."""

    def prepare(self, n: int) -> None:
        self.n = n

    def fresh(self) -> None:
        self.build(self.n)


STORES = {"sqlite": SqliteStore, "postgres": PostgresStore, "mysql": MysqlStore}


@dataclass
class Runs:
    """The timed runs of one dialect at one size."""
    tool_ms: list[float] = field(default_factory=list)
    client_ms: list[float] = field(default_factory=list)
    tool_rss_kb: list[int] = field(default_factory=list)
    client_rss_kb: list[int] = field(default_factory=list)
    check_ms: dict[str, list[float]] = field(default_factory=dict)  # by drift, from the tool's trace
    rewrite_ms: dict[str, list[float]] = field(default_factory=dict)


def label(drift: Drift) -> str:
    return f"{drift.table}.{drift.column}"


def parse_sizes(text: str) -> list[int]:
    return [int(float(x)) for x in text.split(",") if x]


def main() -> None:
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--tool", type=Path, required=True, help="the pakstow-migrate binary to time")
    ap.add_argument("--out", type=Path, required=True, help="directory for the .sql files, outputs and results")
    ap.add_argument("--iterations", type=int, default=3, help="runs of each command per dialect and size")
    ap.add_argument("--dialects", default="sqlite,postgres,mysql")
    ap.add_argument("--sizes", default=DEFAULT_SIZES,
                    help=f"rows in each drifted table, comma-separated (1e5 is read as 100000; default {DEFAULT_SIZES})")
    ap.add_argument("--largest", action="store_true", help=f"also {LARGEST:,} rows (long: hours on a loaded machine)")
    ap.add_argument("--sqlite-dir", type=Path,
                    help="directory for the SQLite database files (default <out>/sqlite); /dev/shm takes the disk "
                         "out (each size needs room for three copies of its store)")
    args = ap.parse_args()

    if args.iterations < 1:
        sys.exit("bench: --iterations must be at least 1")
    sizes = parse_sizes(args.sizes) + ([LARGEST] if args.largest else [])
    env = bench.command_env()
    bench.require(bench.PSQL, bench.MARIADB, bench.SQLITE3, bench.TIME, str(args.tool))
    args.out.mkdir(parents=True, exist_ok=True)
    database = f"pakstow_drift_{os.getpid()}"

    stores = []
    for name in args.dialects.split(","):
        d = bench.make_dialect(name, env, database, args.out, args.sqlite_dir)
        stores.append(STORES[name](d, args.tool))

    results: dict[tuple[str, int], Runs] = {}
    try:
        with (args.out / "drift-runs.csv").open("w", newline="") as f:
            log = csv.writer(f)
            log.writerow(["rows", "iteration", "dialect", "command", "ms", "maxrss_kb", "client_errors"] +
                         [f"{what} {x}" for what in ("check_ms", "rewrite_ms") for x in ("first", "second")])
            for n in sizes:
                for store in stores:
                    results[(store.d.name, n)] = measure(store, n, args.iterations, log)
                    f.flush()
                    report(results, sizes, stores, args)  # what is done so far stays, should a long run be cut
    finally:
        for store in stores:
            store.drop()
    print()
    print(report(results, sizes, stores, args), end="")


def measure(store: Store, n: int, iterations: int, log) -> Runs:
    d = store.d
    drifts = DRIFTS[d.name]
    runs = Runs(check_ms={label(x): [] for x in drifts}, rewrite_ms={label(x): [] for x in drifts})
    print(f"{d.name}: building the drifted store, {n:,} rows in each of {', '.join(x.table for x in drifts)}",
          flush=True)
    store.prepare(n)
    sql = d.workdir / f"{d.name}.drift-{n}.sql"
    tool_out = d.workdir / f"{d.name}.drift-tool.out"
    client_out = d.workdir / f"{d.name}.drift-client.out"
    drifted_types: list[str] | None = None
    tool_types: list[str] | None = None
    for i in range(1, iterations + 1):
        # The tool goes first in the first iteration: its trace gives the client's statements.
        order = ["tool", "client"] if i % 2 == 1 else ["client", "tool"]
        times = []
        for command in order:
            store.fresh()
            if drifted_types is None:
                drifted_types = store.column_types()
            if command == "tool":
                run = bench.timed([str(store.tool), "--driver", d.name, "--dsn", d.tool_dsn(), "--action", "migrate"],
                                  d.env, None, tool_out, tool_out.with_suffix(".err"))
                if run.status != 0:
                    sys.exit(f"bench: pakstow-migrate failed on the drifted {d.name} store ({run.status}); "
                             f"see {tool_out}")
                trace = bench.parse_timed_trace(tool_out.read_bytes())
                if tool_types is None:  # the first run of this size, even over a file left by an earlier one
                    bench.write_sql([s for _, s in trace], sql)
                    tool_types = store.column_types()
                    unchanged = [label(x) for x, a, b in zip(drifts, drifted_types, tool_types) if a == b]
                    if unchanged:
                        sys.exit(f"bench: the tool left {', '.join(unchanged)} as it was on {d.name}; see {tool_out}")
                checks = [traced_ms(trace, lambda s, x=x: is_check(s, x)) for x in drifts]
                rewrites = [traced_ms(trace, lambda s, x=x: is_rewrite(s, x, d.name)) for x in drifts]
                for x, check_ms, rewrite_ms in zip(drifts, checks, rewrites):
                    if check_ms is None or rewrite_ms is None:
                        sys.exit(f"bench: no traced check or rewrite of {label(x)} on {d.name}; see {tool_out}")
                    runs.check_ms[label(x)].append(check_ms)
                    runs.rewrite_ms[label(x)].append(rewrite_ms)
                runs.tool_ms.append(run.ms)
                runs.tool_rss_kb.append(run.maxrss_kb)
                log.writerow([n, i, d.name, "tool", f"{run.ms:.1f}", run.maxrss_kb, ""] +
                             [f"{ms:.1f}" for ms in checks + rewrites])
            else:
                command_line, stdin = d.client_command(sql)
                run = bench.timed(command_line, d.env, stdin, client_out, client_out.with_suffix(".err"))
                if run.status != 0:
                    sys.exit(f"bench: the {d.name} client failed ({run.status}); see {client_out.with_suffix('.err')}")
                if store.column_types() != tool_types:
                    sys.exit(f"bench: the {d.name} client left other column types than the tool")
                errors = d.client_errors(client_out.with_suffix(".err"))
                runs.client_ms.append(run.ms)
                runs.client_rss_kb.append(run.maxrss_kb)
                log.writerow([n, i, d.name, "client", f"{run.ms:.1f}", run.maxrss_kb, errors])
            times.append(f"{command} {run.ms / 1000:.2f} s")
        print(f"[{i}/{iterations}] {d.name} {n:,} rows: {', '.join(times)}", flush=True)
    store.drop()
    return runs


def seconds(ms: float) -> str:
    return f"{ms / 1000:.3f}"


def report(results: dict[tuple[str, int], Runs], sizes: list[int], stores: list[Store], args) -> str:
    rows = [("dialect", "rows", "drift", "tool s", "client s", "tool / client", "check s", "rewrite s",
             "check / rewrite", "check us/row", "tool max RSS MB", "client max RSS MB", "goal")]
    for store in stores:
        name = store.d.name
        for n in sizes:
            r = results.get((name, n))
            if r is None:
                continue
            tool, client = statistics.median(r.tool_ms), statistics.median(r.client_ms)
            for x in DRIFTS[name]:
                check = statistics.median(r.check_ms[label(x)])
                rewrite = statistics.median(r.rewrite_ms[label(x)])
                ratio = check / rewrite if rewrite > 0 else float("inf")
                rows.append((name, f"{n:,}", f"{label(x)} ({x.what})", seconds(tool), seconds(client),
                             f"{tool / client:.2f}", seconds(check), seconds(rewrite), f"{ratio:.2f}",
                             f"{check * 1000 / n:.2f}", f"{max(r.tool_rss_kb) / 1024:.1f}",
                             f"{max(r.client_rss_kb) / 1024:.1f}",
                             "met" if ratio <= GOAL_CHECK_OVER_REWRITE else "MISSED"))
    widths = [max(len(r[i]) for r in rows) for i in range(len(rows[0]))]
    lines = [" | ".join(c.ljust(w) for c, w in zip(row, widths)).rstrip() for row in rows]
    lines.insert(1, "-|-".join("-" * w for w in widths))
    text = (f"medians of {args.iterations} interleaved runs per dialect and size; tool and client times are whole "
            f"runs (both drifts), check and rewrite are read from the tool's trace; goal: check <= "
            f"{GOAL_CHECK_OVER_REWRITE} x rewrite\ntool: {args.tool}\n" + "\n".join(lines) + "\n")
    (args.out / "drift.txt").write_text(text)
    return text


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Times `pakstow-migrate --action migrate` on an empty database over a distant network, next
to the database's own command-line client, and counts the round trips of each.

The network is a loopback proxy (delay_proxy.py) that delays each direction by D ms. For each
server dialect and each delay the commands take turns, a fresh database before every run:

- tool:  pakstow-migrate, through the proxy;
- ddl:   the client sending the schema's statements only: the tool's trace without its
         catalog queries (every SELECT), what a hand-written schema file would hold;
- trace: the client sending exactly the statements of the tool's own trace.

Both files are made from one traced migrate at the start of the run (bench.py's capture, which
also checks that the client's file leaves the tool's catalog), so they cannot drift from the
tool. The proxy counts each run's round trips. Usage: see bench/README.md, or --help.
"""

from __future__ import annotations

import argparse
import csv
import os
import re
import statistics
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

import bench  # noqa: E402
from delay_proxy import DelayProxy  # noqa: E402

GOAL_RATIO = 1.05  # tool over the client sending the trace, at the largest delay
SELECT = re.compile(r"^\s*SELECT\b", re.IGNORECASE)
PORT_VARIABLE = {"postgres": "TEST_PG_PORT", "mysql": "TEST_MYSQL_PORT"}
HOST_VARIABLE = {"postgres": "TEST_PG_HOST", "mysql": "TEST_MYSQL_HOST"}


class Timed:
    """The runs of one command at one delay."""

    def __init__(self) -> None:
        self.ms: list[float] = []
        self.round_trips: list[int] = []


def run_once(d: bench.Dialect, command: list[str], stdin: Path | None, label: str) -> bench.Run:
    out = d.workdir / f"{d.name}.{label}.out"
    err = d.workdir / f"{d.name}.{label}.err"
    run = bench.timed(command, d.env, stdin, out, err)
    if run.status != 0:
        sys.exit(f"bench: {label} failed on {d.name} ({run.status}); see {out} and {err}")
    return run


def main() -> None:
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--tool", type=Path, action="append", required=True,
                    help="a pakstow-migrate binary; give it more than once to time several builds side by side "
                         "(the first one's trace gives the statements)")
    ap.add_argument("--out", type=Path, required=True, help="directory for the .sql files, outputs and results")
    ap.add_argument("--iterations", type=int, default=5)
    ap.add_argument("--dialects", default="postgres,mysql")
    ap.add_argument("--delays", default="0,1,10", help="one-way delays in ms, comma-separated")
    args = ap.parse_args()

    if args.iterations < 3:
        sys.exit("bench: --iterations must be at least 3")
    delays = [float(x) for x in args.delays.split(",")]
    env = bench.command_env()
    tools = {f"#{n}": path for n, path in enumerate(args.tool, 1)} if len(args.tool) > 1 else {"tool": args.tool[0]}
    bench.require(bench.PSQL, bench.MARIADB, bench.TIME, *map(str, args.tool))
    args.out.mkdir(parents=True, exist_ok=True)
    database = f"pakstow_latency_{os.getpid()}"

    # Per dialect: one object that reaches the server directly (fresh databases, capture, drops)
    # and one whose commands go through the proxy.
    setups = []
    for name in args.dialects.split(","):
        if name not in PORT_VARIABLE:
            sys.exit(f"bench: unknown server dialect {name!r}")
        direct = bench.DIALECTS[name](name, env, database, args.out)
        proxy = DelayProxy(env[HOST_VARIABLE[name]], int(env[PORT_VARIABLE[name]]))
        far_env = dict(env, **{HOST_VARIABLE[name]: "127.0.0.1", PORT_VARIABLE[name]: str(proxy.port)})
        far = bench.DIALECTS[name](name, far_env, database, args.out)
        setups.append((direct, far, proxy))

    labels = [*tools, "ddl", "trace"]
    results: dict[tuple[str, float, str], Timed] = {}
    statements: dict[str, tuple[int, int]] = {}
    try:
        for direct, far, proxy in setups:
            bench.capture(direct, args.tool[0])
            traced = bench.parse_trace((direct.workdir / f"{direct.name}.tool.out").read_bytes())
            ddl = [s for s in traced if not SELECT.match(s)]
            bench.write_sql(ddl, args.out / f"{direct.name}.ddl.sql")
            statements[direct.name] = (len(traced), len(ddl))
            for delay in delays:
                for label in labels:
                    results[(direct.name, delay, label)] = Timed()

        with (args.out / "latency-runs.csv").open("w", newline="") as f:
            log = csv.writer(f)
            log.writerow(["iteration", "dialect", "delay_ms", "command", "ms", "round_trips", "connections"])
            for i in range(1, args.iterations + 1):
                for delay in delays:
                    for direct, far, proxy in setups:
                        proxy.delay_ms = delay
                        shift = (i - 1) % len(labels)
                        line = []
                        for label in labels[shift:] + labels[:shift]:
                            direct.fresh()
                            proxy.reset()
                            if label in tools:
                                command = [str(tools[label]), "--driver", far.name, "--dsn", far.tool_dsn(),
                                           "--action", "migrate"]
                                run = run_once(far, command, None, "tool")
                            else:
                                sql = args.out / (f"{far.name}.ddl.sql" if label == "ddl" else f"{far.name}.sql")
                                command, stdin = far.client_command(sql)
                                run = run_once(far, command, stdin, f"client-{label}")
                            connections, round_trips = proxy.counts()
                            timed = results[(far.name, delay, label)]
                            timed.ms.append(run.ms)
                            timed.round_trips.append(round_trips)
                            log.writerow([i, far.name, delay, label, f"{run.ms:.3f}", round_trips, connections])
                            line.append(f"{label} {run.ms:.0f} ms/{round_trips} rt")
                        direct.drop()
                        print(f"[{i}/{args.iterations}] {far.name} D={delay:g} ms: {', '.join(line)}", flush=True)
    finally:
        for direct, _, proxy in setups:
            direct.drop()
            proxy.close()

    print()
    print(report(results, statements, tools, delays, args), end="")


def report(results, statements, tools, delays, args) -> str:
    rows = [("dialect", "D ms", "command", "median ms", "IQR ms", "round trips", "/ trace", "paired / trace",
             "/ ddl", "goal")]
    for name in args.dialects.split(","):
        for delay in delays:
            trace = results[(name, delay, "trace")]
            ddl = results[(name, delay, "ddl")]
            for label in [*tools, "ddl", "trace"]:
                t = results[(name, delay, label)]
                q1, med, q3 = bench.quartiles(t.ms)
                rt = statistics.median(t.round_trips)
                rts = f"{rt:g}" if min(t.round_trips) == max(t.round_trips) else \
                    f"{rt:g} ({min(t.round_trips)}-{max(t.round_trips)})"
                if label in tools:
                    ratio = med / statistics.median(trace.ms)
                    paired = statistics.median(a / b for a, b in zip(t.ms, trace.ms))
                    over_ddl = f"{med / statistics.median(ddl.ms):.2f}"
                    goal = ("met" if ratio <= GOAL_RATIO else "MISSED") if delay == max(delays) else ""
                    cells = (f"{ratio:.3f}", f"{paired:.3f}", over_ddl, goal)
                else:
                    cells = ("", "", "", "")
                rows.append((name, f"{delay:g}", label, f"{med:.1f}", f"{q1:.1f}-{q3:.1f}", rts) + cells)
    widths = [max(len(r[i]) for r in rows) for i in range(len(rows[0]))]
    lines = [" | ".join(c.ljust(w) for c, w in zip(r, widths)).rstrip() for r in rows]
    lines.insert(1, "-|-".join("-" * w for w in widths))
    legend = "".join(f"tool {label}: {tool}\n" for label, tool in tools.items()) if len(tools) > 1 else ""
    counts = "".join(f"{name}: {n} traced statements, {k} without the catalog queries (ddl)\n"
                     for name, (n, k) in statements.items())
    text = (f"{args.iterations} interleaved iterations; one-way delays {args.delays} ms through a loopback proxy; "
            f"goal: tool median <= {GOAL_RATIO} x the client sending the trace at D = {max(delays):g} ms\n"
            + counts + legend + "\n".join(lines) + "\n")
    (args.out / "latency.txt").write_text(text)
    return text


if __name__ == "__main__":
    main()

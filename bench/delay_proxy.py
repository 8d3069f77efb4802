#!/usr/bin/env python3
"""A TCP proxy on loopback that delays each direction by D milliseconds, in order, and counts
the round trips its clients make.

Every chunk read from one side is written to the other D ms after it was read, after every
chunk read before it, so a request/response exchange costs 2*D more than without the proxy,
as it would over a network with that one-way delay. The TCP handshake is not delayed: both
programs a benchmark compares open their connections alike.

Round trips are counted as the client's flights: a chunk from the client starts a new round
trip when the server has sent something since the client's last chunk (or it is the client's
first). A client that sends several requests before reading the answers (pipelining) pays one
round trip for them; one that waits for each answer pays one per request. The server's
greeting (MySQL speaks first) is not a round trip of its own: the client's answer to it is.

    python3 bench/delay_proxy.py --upstream 127.0.0.1:5432 --delay 10 [--listen 127.0.0.1:0]

prints the port it listens on, then, on SIGINT, the connections and round trips it saw.
bench/latency.py (bench/run.sh --latency) runs it in a thread of its own (DelayProxy).
"""

from __future__ import annotations

import argparse
import asyncio
import threading


class _Counts:
    def __init__(self) -> None:
        self.connections = 0
        self.round_trips = 0


class DelayProxy:
    """Listens on 127.0.0.1 on a free port; `delay_ms` and the counts may be changed between runs."""

    def __init__(self, upstream_host: str, upstream_port: int, delay_ms: float = 0.0,
                 listen_host: str = "127.0.0.1", listen_port: int = 0) -> None:
        self.upstream = (upstream_host, upstream_port)
        self.delay_ms = delay_ms
        self._counts = _Counts()
        self._lock = threading.Lock()
        self._loop = asyncio.new_event_loop()
        self._ready = threading.Event()
        self._listen = (listen_host, listen_port)
        self._thread = threading.Thread(target=self._run, name="delay-proxy", daemon=True)
        self._thread.start()
        self._ready.wait()
        if self._error:
            raise self._error

    @property
    def port(self) -> int:
        return self._port

    def reset(self) -> None:
        with self._lock:
            self._counts = _Counts()

    def counts(self) -> tuple[int, int]:
        """(connections, round trips) since the last reset."""
        with self._lock:
            return self._counts.connections, self._counts.round_trips

    def close(self) -> None:
        self._loop.call_soon_threadsafe(self._loop.stop)
        self._thread.join()

    def _run(self) -> None:
        asyncio.set_event_loop(self._loop)
        self._error = None
        try:
            server = self._loop.run_until_complete(asyncio.start_server(self._serve, *self._listen))
            self._port = server.sockets[0].getsockname()[1]
        except OSError as e:
            self._error = e
            self._ready.set()
            return
        self._ready.set()
        self._loop.run_forever()
        server.close()

    async def _serve(self, client_r: asyncio.StreamReader, client_w: asyncio.StreamWriter) -> None:
        try:
            server_r, server_w = await asyncio.open_connection(*self.upstream)
        except OSError:
            client_w.close()
            return
        with self._lock:
            self._counts.connections += 1
        # The direction of the last chunk read; a client chunk after a server chunk is a new flight.
        state = {"last": "server"}
        delay = self.delay_ms / 1000.0

        def on_chunk(direction: str) -> None:
            if direction == "client" and state["last"] == "server":
                with self._lock:
                    self._counts.round_trips += 1
            state["last"] = direction

        await asyncio.gather(self._pipe(client_r, server_w, delay, lambda: on_chunk("client")),
                             self._pipe(server_r, client_w, delay, lambda: on_chunk("server")))

    async def _pipe(self, reader: asyncio.StreamReader, writer: asyncio.StreamWriter, delay: float,
                    on_chunk) -> None:
        """Copies reader to writer, each chunk `delay` seconds after it was read, in order."""
        loop = asyncio.get_running_loop()
        queue: asyncio.Queue = asyncio.Queue()

        async def deliver() -> None:
            while True:
                due, data = await queue.get()
                wait = due - loop.time()
                if wait > 0:
                    await asyncio.sleep(wait)
                if data is None:
                    break
                writer.write(data)
                await writer.drain()
            try:
                if writer.can_write_eof():
                    writer.write_eof()
            except OSError:
                pass

        sender = asyncio.create_task(deliver())
        try:
            while True:
                data = await reader.read(65536)
                if not data:
                    break
                on_chunk()
                queue.put_nowait((loop.time() + delay, data))
        except (ConnectionError, OSError):
            pass
        queue.put_nowait((loop.time() + delay, None))
        try:
            await sender
        except (ConnectionError, OSError):
            pass
        writer.close()


def main() -> None:
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--upstream", required=True, help="host:port of the server (a loopback address)")
    ap.add_argument("--delay", type=float, default=0.0, help="one-way delay in milliseconds")
    ap.add_argument("--listen", default="127.0.0.1:0", help="host:port to listen on (port 0: a free one)")
    args = ap.parse_args()
    host, _, port = args.upstream.rpartition(":")
    lhost, _, lport = args.listen.rpartition(":")
    proxy = DelayProxy(host, int(port), args.delay, lhost, int(lport))
    print(proxy.port, flush=True)
    try:
        threading.Event().wait()
    except KeyboardInterrupt:
        connections, round_trips = proxy.counts()
        print(f"{connections} connections, {round_trips} round trips")
        proxy.close()


if __name__ == "__main__":
    main()

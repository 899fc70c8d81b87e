#!/usr/bin/env python3
"""A loopback HTTP/1.1 server (keep-alive) that answers every request after DELAY_MS, serving
the files of FOLDER, on 127.0.0.1 .. 127.0.0.HOSTS, all on PORT: HOSTS hosts for a client's
limit per host. Ends after LIFETIME seconds.
    slow_server.py FOLDER PORT DELAY_MS HOSTS [LIFETIME]"""
import asyncio
import os
import sys

folder, port, delay, hosts = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]) / 1000, int(sys.argv[4])
lifetime = int(sys.argv[5]) if len(sys.argv) > 5 else 3600


async def serve(reader, writer):
    try:
        while True:
            head = await reader.readuntil(b"\r\n\r\n")
            target = head.split(b" ", 2)[1].decode("latin-1")
            path = os.path.join(folder, os.path.basename(target))
            await asyncio.sleep(delay)
            if os.path.isfile(path):
                with open(path, "rb") as f:
                    body = f.read()
                status = b"200 OK"
            else:
                body, status = b"not here", b"404 Not Found"
            writer.write(b"HTTP/1.1 " + status + b"\r\nContent-Type: application/rss+xml\r\n"
                         b"Content-Length: " + str(len(body)).encode() + b"\r\n\r\n" + body)
            await writer.drain()
    except (asyncio.IncompleteReadError, ConnectionError):
        pass
    finally:
        writer.close()


async def main():
    servers = [await asyncio.start_server(serve, f"127.0.0.{n}", port) for n in range(1, hosts + 1)]
    await asyncio.sleep(lifetime)
    for server in servers:
        server.close()


asyncio.run(main())

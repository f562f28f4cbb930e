#!/usr/bin/env python3
"""A TCP proxy on loopback that holds every chunk back for a fixed time in each direction, so that a
local server behaves like a distant one (5 ms each way: a 10 ms round trip). It also counts round
trips: each time the client speaks again after the server has answered is one.

    delay_proxy.py LISTEN_PORT TARGET_HOST TARGET_PORT DELAY_MS COUNT_FILE

COUNT_FILE holds the number of round trips so far (all connections), rewritten after each one.
"""
import asyncio
import sys

listen_port, target_host, target_port = int(sys.argv[1]), sys.argv[2], int(sys.argv[3])
delay = float(sys.argv[4]) / 1000.0
count_file = sys.argv[5]
round_trips = 0


def count_turn():
    global round_trips
    round_trips += 1
    with open(count_file, "w") as f:
        f.write(f"{round_trips}\n")


async def pump(reader, writer, state, from_client):
    loop = asyncio.get_running_loop()
    queue = asyncio.Queue()

    async def deliver():
        # Order is kept: each chunk waits out its own delay after the one before it went.
        while True:
            due, data = await queue.get()
            if data is None:
                break
            pause = due - loop.time()
            if pause > 0:
                await asyncio.sleep(pause)
            writer.write(data)
            await writer.drain()
        writer.close()

    sender = asyncio.create_task(deliver())
    try:
        while True:
            data = await reader.read(65536)
            if not data:
                break
            if from_client:
                if state["server_spoke"]:
                    count_turn()
                state["server_spoke"] = False
            else:
                state["server_spoke"] = True
            queue.put_nowait((loop.time() + delay, data))
    except ConnectionError:
        pass
    queue.put_nowait((0, None))
    await sender


async def handle(client_reader, client_writer):
    try:
        server_reader, server_writer = await asyncio.open_connection(target_host, target_port)
    except OSError:
        client_writer.close()
        return
    state = {"server_spoke": True}  # the first message of the client counts as a round trip
    await asyncio.gather(
        pump(client_reader, server_writer, state, True),
        pump(server_reader, client_writer, state, False),
        return_exceptions=True,
    )


async def main():
    with open(count_file, "w") as f:
        f.write("0\n")
    server = await asyncio.start_server(handle, "127.0.0.1", listen_port)
    async with server:
        await server.serve_forever()


asyncio.run(main())

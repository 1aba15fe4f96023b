#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Lindqua developers
#
# SPDX-License-Identifier: GPL-3.0-or-later

"""Memory of the provider after many TLS handshakes its clients give up on.

Starts BUILD_DIR/offline/lindqua-offline (or --provider) in private folders with
an HTTPS port on 127.0.0.1. Several threads each open TLS connections that send
half their ClientHello (or all of it, then read the server's first flight, or
one byte) and hang up, half of them with a reset, --held of them at once.
Prints VmRSS and VmHWM from /proc before, after each round and after a pause,
and what stays beside its goal. By default 8 threads hold 125 each: a thousand
half-made handshakes open at once, as a hostile local client can make them.

usage: bench/offline/aborted_handshakes.py [BUILD_DIR] [--count N] [--threads T]
           [--rounds R] [--mode hello|half|byte] [--held H]
           [--provider EXE --data DIR]
"""

import argparse
import os
import re
import socket
import ssl
import struct
import subprocess
import sys
import tempfile
import threading
import time


def memory_kb(pid):
    fields = {"VmRSS": 0, "VmHWM": 0}  # both 0: the provider has ended
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            name, _, value = line.partition(":")
            if name in ("VmRSS", "VmHWM"):
                fields[name] = int(value.split()[0])
    return fields


# What a burst of aborted handshakes, a thousand open at once, may leave behind
# once they have all ended. Freed into the malloc arena, they once stayed there
# (43 MB at a thousand at once; 72 MB where they were first seen).
GOAL_GROWTH_KB = 12 * 1024


def start_provider(program, data, home):
    for sub in ("run", "state"):
        os.makedirs(os.path.join(home, sub), mode=0o700)
    env = dict(os.environ, XDG_RUNTIME_DIR=os.path.join(home, "run"),
               XDG_STATE_HOME=os.path.join(home, "state"))
    env.pop("LINDQUA_OFFLINE_DATA", None)
    provider = subprocess.Popen(
        [program, "--https-port", "0", "--idle-exit", "0", "--data", data],
        env=env, stdout=subprocess.PIPE, text=True)
    line = provider.stdout.readline()
    match = re.search(r"127\.0\.0\.1:(\d+)", line)
    if not match:
        provider.kill()
        sys.exit(f"the provider did not say its port: {line!r}")
    return provider, int(match.group(1))


def client_hello():
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
    context.check_hostname = False
    context.verify_mode = ssl.CERT_NONE
    incoming, outgoing = ssl.MemoryBIO(), ssl.MemoryBIO()
    tls = context.wrap_bio(incoming, outgoing, server_hostname="localhost")
    try:
        tls.do_handshake()
    except ssl.SSLWantReadError:
        pass
    return outgoing.read()


def hang_up(sockets):
    # Let the server read what was sent before the connections go.
    time.sleep(0.05 if len(sockets) > 1 else 0)
    for i, sock in enumerate(sockets):
        if i % 2:
            sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        sock.close()
    sockets.clear()


def abort_handshakes(port, count, mode, held, failures):
    hello = client_hello()
    sent = {"hello": hello, "half": hello[:len(hello) // 2], "byte": hello[:1]}[mode]
    sockets = []
    for _ in range(count):
        try:
            sock = socket.create_connection(("127.0.0.1", port), timeout=10)
            sockets.append(sock)
            sock.sendall(sent)
            if mode == "hello" and not sock.recv(65536):  # the server's first flight
                failures.append("closed before answering")
        except OSError as error:
            failures.append(str(error))
        if len(sockets) >= held:
            hang_up(sockets)
    hang_up(sockets)


def round_of(port, count, threads, mode, held):
    failures = []
    workers = [threading.Thread(target=abort_handshakes,
                                args=(port, count // threads, mode, held, failures))
               for _ in range(threads)]
    for worker in workers:
        worker.start()
    for worker in workers:
        worker.join()
    return failures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("--count", type=int, default=40000)
    parser.add_argument("--threads", type=int, default=8)
    parser.add_argument("--rounds", type=int, default=1)
    parser.add_argument("--pause", type=float, default=5)
    parser.add_argument("--mode", choices=("hello", "half", "byte"), default="half",
                        help="what a client sends before it hangs up: its whole ClientHello "
                             "(and it reads the answer), half of it, or one byte")
    parser.add_argument("--held", type=int, default=125,
                        help="connections each thread keeps open at once before it hangs "
                             "them all up")
    parser.add_argument("--provider", help="another build of the provider")
    parser.add_argument("--data", help="its --data folder (default: BUILD_DIR/offline)")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    program = args.provider or os.path.join(build, "offline", "lindqua-offline")
    data = args.data or os.path.join(build, "offline")
    with tempfile.TemporaryDirectory(prefix="lindqua-bench-") as home:
        provider, port = start_provider(program, data, home)
        try:
            time.sleep(0.5)
            print(f"start:        {memory_kb(provider.pid)}")
            # A few first, so that what is counted is the growth over many, not
            # TLS's one-time set-up.
            round_of(port, args.threads, args.threads, args.mode, 1)
            before = memory_kb(provider.pid)
            print(f"after warm-up: {before}")
            for n in range(args.rounds):
                begin = time.monotonic()
                failures = round_of(port, args.count, args.threads, args.mode, args.held)
                took = time.monotonic() - begin
                print(f"after {args.count} aborted handshakes ({took:.1f} s, "
                      f"{len(failures)} failed): {memory_kb(provider.pid)}")
                if failures:
                    print(f"  first failure: {failures[0]}")
            time.sleep(args.pause)
            after = memory_kb(provider.pid)
            print(f"after {args.pause:g} s pause: {after}")
            growth = after["VmRSS"] - before["VmRSS"]
            total = args.count * args.rounds
            print(f"retained growth over {total} aborted handshakes: {growth} kB "
                  f"(goal: < {GOAL_GROWTH_KB} kB); peak {after['VmHWM']} kB")
            if provider.poll() is not None:
                print(f"the provider ended during the run, status {provider.returncode}")
        finally:
            provider.terminate()
            provider.wait(timeout=30)


if __name__ == "__main__":
    main()

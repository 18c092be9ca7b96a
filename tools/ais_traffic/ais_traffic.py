#!/usr/bin/env python3
"""Plays the AIS traffic of a busy strait to a running seabrim-qt.

ais_traffic.py (--udp PORT | --tcp PORT) [--targets N] [--seconds S] [--lat D] [--lon D]
               [--radius-nm R] [--churn-per-min N] [--quiet-after S] [--quiet-share F]
               [--speed X] [--seed N] [--fragments] [--log FILE]

Targets: class A ships (types 1, 2, 3 every 2-10 s, type 5 on two sentences every 60 s,
interleaved with another ship's halves on the other channel), class B ships (type 18 every
5-10 s, type 24 parts A and B every 60 s), base stations (type 4 every 10 s), aids to
navigation (type 21 every 60 s) and SAR aircraft (type 9 every 2-10 s), spread over a disc of
--radius-nm about --lat/--lon, each moving along its course at its speed.

--udp PORT sends the sentences to 127.0.0.1:PORT, one datagram every 20 ms holding what is due;
--tcp PORT listens on 127.0.0.1:PORT and writes the stream to every client that connects.
--churn-per-min N: N ships a minute leave for good and as many new MMSIs come in (a strait's
through traffic). --quiet-after S --quiet-share F: after S seconds the share F of the targets
falls silent (out of range); the feed itself ends after --seconds. --speed X plays X times
faster (every interval divided by X). --log FILE keeps every sentence sent.

Prints one JSON object a second to standard output (sentences and messages sent, by type) and
one at the end; exits non-zero with a message naming the bad argument."""

import argparse
import json
import math
import random
import select
import socket
import sys
import time

# ---- AIS encoding (six-bit armour, checksums) ----


class Bits:
    def __init__(self):
        self.bits = []

    def u(self, value, width):
        value = int(value) & ((1 << width) - 1)
        for b in range(width - 1, -1, -1):
            self.bits.append((value >> b) & 1)
        return self

    def s(self, value, width):
        return self.u(int(value) & ((1 << width) - 1), width)

    def text(self, t, chars):
        t = t.upper()[:chars].ljust(chars, '@')
        for ch in t:
            c = ord(ch)
            if c < 32 or c > 95:
                c = ord('?')
            self.u(c - 64 if c >= 64 else c, 6)
        return self

    def armour(self):
        b = list(self.bits)
        fill = (6 - len(b) % 6) % 6
        b += [0] * fill
        out = []
        for i in range(0, len(b), 6):
            v = 0
            for k in range(6):
                v = (v << 1) | b[i + k]
            out.append(chr(v + 48 if v < 40 else v + 56))
        return ''.join(out), fill


def checksum(body):
    c = 0
    for ch in body.encode('ascii'):
        c ^= ch
    return '%02X' % c


def sentences(bits, channel, seq, max_chars=60):
    """The !AIVDM sentences of one message; several share the sequence id `seq`."""
    payload, fill = bits.armour()
    parts = [payload[i:i + max_chars] for i in range(0, len(payload), max_chars)] or ['']
    out = []
    for n, part in enumerate(parts, 1):
        last = n == len(parts)
        body = 'AIVDM,%d,%d,%s,%s,%s,%d' % (len(parts), n, seq if len(parts) > 1 else '', channel, part,
                                          fill if last else 0)
        out.append('!%s*%s\r\n' % (body, checksum(body)))
    return out


def lon_field(lon):
    # A ship that sails past the 180th meridian is on the other side: AIS
    # longitudes stop at +-180 (181 means not available).
    return round((((lon + 180.0) % 360.0) - 180.0) * 600000)


def lat_field(lat):
    return round(lat * 600000)


# ---- targets ----

NAMES = ['NORDIC', 'BALTIC', 'KIEL', 'FEHMARN', 'LANGELAND', 'SKAGEN', 'HANSA', 'POLARIS', 'AURORA', 'MERIDIAN',
         'STELLA', 'VIKING', 'ODIN', 'FREYA', 'TRITON', 'NEPTUN', 'MARLIN', 'ALBATROS', 'CORMORAN', 'SEEADLER']
SUFFIXES = ['STAR', 'TRADER', 'SPIRIT', 'CARRIER', 'EXPRESS', 'PRIDE', 'WIND', 'SEA', 'BAY', 'LINK']
DESTS = ['KIEL', 'GDANSK', 'ROTTERDAM', 'GOTHENBURG', 'HAMBURG', 'KLAIPEDA', 'AARHUS', 'RIGA', 'OSLO', 'TALLINN']


class Target:
    def __init__(self, rng, kind, mmsi, lat, lon, now, speed):
        self.kind = kind
        self.mmsi = mmsi
        self.lat = lat
        self.lon = lon
        self.cog = rng.uniform(0, 360)
        self.sog = {'A': rng.uniform(0, 22), 'B': rng.uniform(0, 9), 'SAR': rng.uniform(90, 140)}.get(kind, 0.0)
        self.heading = int(self.cog + rng.uniform(-5, 5)) % 360
        self.name = '%s %s %d' % (rng.choice(NAMES), rng.choice(SUFFIXES), mmsi % 100)
        self.callsign = 'D%s' % ''.join(rng.choice('ABCDEFGHIJKLMNOPQRSTUVWXYZ') for _ in range(4))
        self.dest = rng.choice(DESTS)
        self.ship_type = rng.choice([30, 36, 37, 52, 60, 70, 79, 80, 89]) if kind != 'B' else rng.choice([36, 37, 30])
        self.status = 0 if self.sog > 0.5 else rng.choice([1, 5])
        period = {'A': rng.uniform(2, 10), 'B': rng.uniform(5, 10), 'BS': 10.0, 'ATON': 60.0,
                  'SAR': rng.uniform(2, 10)}[kind]
        self.period = period / speed
        self.static_period = 60.0 / speed
        self.next_report = now + rng.uniform(0, self.period)
        self.next_static = now + rng.uniform(0, min(self.static_period, 15.0 / speed))
        self.last_move = now
        self.quiet = False

    def move(self, now, speed):
        dt = (now - self.last_move) * speed
        self.last_move = now
        if self.sog <= 0:
            return
        d_nm = self.sog * dt / 3600.0
        self.lat += d_nm / 60.0 * math.cos(math.radians(self.cog))
        self.lon += d_nm / 60.0 * math.sin(math.radians(self.cog)) / max(0.05, math.cos(math.radians(self.lat)))

    def report(self, t_sec):
        b = Bits()
        if self.kind == 'A':
            mtype = 1 + (self.mmsi % 3)
            b.u(mtype, 6).u(0, 2).u(self.mmsi, 30).u(self.status, 4).s(0, 8).u(round(self.sog * 10), 10).u(1, 1)
            b.s(lon_field(self.lon), 28).s(lat_field(self.lat), 27).u(round(self.cog * 10) % 3600, 12)
            b.u(self.heading, 9).u(t_sec % 60, 6).u(0, 2).u(0, 3).u(0, 1).u(0, 19)
            return mtype, b
        if self.kind == 'B':
            b.u(18, 6).u(0, 2).u(self.mmsi, 30).u(0, 8).u(round(self.sog * 10), 10).u(0, 1)
            b.s(lon_field(self.lon), 28).s(lat_field(self.lat), 27).u(round(self.cog * 10) % 3600, 12)
            b.u(self.heading, 9).u(t_sec % 60, 6).u(0, 2).u(1, 1).u(0, 1).u(1, 1).u(1, 1).u(1, 1).u(0, 1).u(0, 1)
            b.u(0, 20)
            return 18, b
        if self.kind == 'BS':
            g = time.gmtime()
            b.u(4, 6).u(0, 2).u(self.mmsi, 30).u(g.tm_year, 14).u(g.tm_mon, 4).u(g.tm_mday, 5).u(g.tm_hour, 5)
            b.u(g.tm_min, 6).u(g.tm_sec, 6).u(1, 1).s(lon_field(self.lon), 28).s(lat_field(self.lat), 27)
            b.u(7, 4).u(0, 10).u(0, 1).u(0, 19)
            return 4, b
        if self.kind == 'ATON':
            b.u(21, 6).u(0, 2).u(self.mmsi, 30).u(self.mmsi % 31 + 1, 5).text('BUOY %d' % (self.mmsi % 1000), 20)
            b.u(1, 1).s(lon_field(self.lon), 28).s(lat_field(self.lat), 27).u(0, 9).u(0, 9).u(0, 6).u(0, 6)
            b.u(7, 4).u(t_sec % 60, 6).u(0, 1).u(0, 8).u(0, 1).u(0, 1).u(0, 1).u(0, 1)
            return 21, b
        # SAR aircraft
        b.u(9, 6).u(0, 2).u(self.mmsi, 30).u(300, 12).u(round(self.sog), 10).u(1, 1)
        b.s(lon_field(self.lon), 28).s(lat_field(self.lat), 27).u(round(self.cog * 10) % 3600, 12)
        b.u(t_sec % 60, 6).u(0, 8).u(0, 1).u(0, 3).u(0, 1).u(0, 1).u(0, 20)
        return 9, b

    def statics(self):
        """Static messages: (type, bits) each."""
        if self.kind == 'A':
            b = Bits()
            b.u(5, 6).u(0, 2).u(self.mmsi, 30).u(0, 2).u(9000000 + self.mmsi % 999999, 30).text(self.callsign, 7)
            b.text(self.name, 20).u(self.ship_type, 8).u(100, 9).u(20, 9).u(10, 6).u(10, 6).u(1, 4)
            b.u(6, 4).u(15, 5).u(12, 5).u(30, 6).u(65, 8).text(self.dest, 20).u(0, 1).u(0, 1)
            return [(5, b)]
        if self.kind == 'B':
            a = Bits()
            a.u(24, 6).u(0, 2).u(self.mmsi, 30).u(0, 2).text(self.name, 20)
            bb = Bits()
            bb.u(24, 6).u(0, 2).u(self.mmsi, 30).u(1, 2).u(self.ship_type, 8).text('SRT', 3).u(1, 4).u(4711, 20)
            bb.text(self.callsign, 7).u(8, 9).u(4, 9).u(2, 6).u(2, 6).u(0, 6)
            return [(24, a), (24, bb)]
        return []


def make_target(rng, n, lat0, lon0, radius_nm, now, speed):
    r = rng.random()
    kind = 'A' if r < 0.62 else 'B' if r < 0.90 else 'ATON' if r < 0.975 else 'BS' if r < 0.99 else 'SAR'
    base = {'A': 211000000, 'B': 244000000, 'ATON': 992110000, 'BS': 2110000, 'SAR': 111211000}[kind]
    d = radius_nm * math.sqrt(rng.random())
    a = rng.uniform(0, 2 * math.pi)
    lat = lat0 + d / 60.0 * math.cos(a)
    lon = lon0 + d / 60.0 * math.sin(a) / math.cos(math.radians(lat0))
    return Target(rng, kind, base + n, lat, lon, now, speed)


# ---- outputs ----


class UdpOut:
    def __init__(self, port):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.addr = ('127.0.0.1', port)

    def send(self, lines):
        # Datagrams of at most about 1,400 bytes, each holding whole sentences.
        chunk = ''
        for line in lines:
            if len(chunk) + len(line) > 1400:
                self.sock.sendto(chunk.encode('ascii'), self.addr)
                chunk = ''
            chunk += line
        if chunk:
            self.sock.sendto(chunk.encode('ascii'), self.addr)

    def poll(self):
        pass


class TcpOut:
    def __init__(self, port):
        self.server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.server.bind(('127.0.0.1', port))
        self.server.listen(4)
        self.server.setblocking(False)
        self.clients = []

    def poll(self):
        while True:
            r, _, _ = select.select([self.server], [], [], 0)
            if not r:
                return
            c, _ = self.server.accept()
            c.setblocking(True)
            self.clients.append(c)

    def send(self, lines):
        data = ''.join(lines).encode('ascii')
        for c in list(self.clients):
            try:
                c.sendall(data)
            except OSError:
                self.clients.remove(c)
                c.close()


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    g = p.add_mutually_exclusive_group(required=True)
    g.add_argument('--udp', type=int)
    g.add_argument('--tcp', type=int)
    p.add_argument('--targets', type=int, default=2000)
    p.add_argument('--seconds', type=float, default=120.0)
    p.add_argument('--lat', type=float, default=54.40)
    p.add_argument('--lon', type=float, default=10.20)
    p.add_argument('--radius-nm', type=float, default=12.0)
    p.add_argument('--churn-per-min', type=float, default=0.0)
    p.add_argument('--quiet-after', type=float, default=-1.0)
    p.add_argument('--quiet-share', type=float, default=0.0)
    p.add_argument('--speed', type=float, default=1.0)
    p.add_argument('--seed', type=int, default=1)
    p.add_argument('--log')
    a = p.parse_args()
    for name in ('udp', 'tcp'):
        port = getattr(a, name)
        if port is not None and not 1 <= port <= 65535:
            p.error('--%s: a port from 1 to 65535, not %d' % (name, port))
    if a.targets < 1:
        p.error('--targets: at least 1, not %d' % a.targets)
    if not (a.speed > 0):
        p.error('--speed: a positive factor, not %s' % a.speed)
    if not 0 <= a.quiet_share <= 1:
        p.error('--quiet-share: a share from 0 to 1, not %s' % a.quiet_share)

    rng = random.Random(a.seed)
    out = UdpOut(a.udp) if a.udp is not None else TcpOut(a.tcp)
    log = open(a.log, 'w') if a.log else None
    start = time.monotonic()
    targets = [make_target(rng, n, a.lat, a.lon, a.radius_nm, start, a.speed) for n in range(a.targets)]
    next_mmsi = a.targets
    seq = 0
    counts = {}
    sent_sentences = 0
    sent_bytes = 0
    next_print = start + 1.0
    churn_due = 0.0
    quieted = False
    pending_halves = []  # (channel, sentence) second halves held back to interleave
    last = start
    while True:
        now = time.monotonic()
        elapsed = now - start
        if elapsed >= a.seconds:
            break
        out.poll()
        if a.churn_per_min > 0:
            churn_due += (now - last) * a.churn_per_min * a.speed / 60.0
            while churn_due >= 1:
                churn_due -= 1
                i = rng.randrange(len(targets))
                targets[i] = make_target(rng, next_mmsi, a.lat, a.lon, a.radius_nm, now, a.speed)
                next_mmsi += 1
        last = now
        if not quieted and a.quiet_after >= 0 and elapsed >= a.quiet_after:
            quieted = True
            for t in rng.sample(targets, int(len(targets) * a.quiet_share)):
                t.quiet = True
        lines = []
        t_sec = int(time.time())
        for t in targets:
            if t.quiet:
                continue
            if now >= t.next_report:
                t.next_report += t.period
                t.move(now, a.speed)
                mtype, bits = t.report(t_sec)
                lines += sentences(bits, 'AB'[t.mmsi % 2], '')
                counts[mtype] = counts.get(mtype, 0) + 1
            if now >= t.next_static:
                t.next_static += t.static_period
                for mtype, bits in t.statics():
                    seq = (seq + 1) % 10
                    parts = sentences(bits, 'AB'[seq % 2], str(seq))
                    counts[mtype] = counts.get(mtype, 0) + 1
                    if len(parts) == 2:
                        # First halves now, second halves after the next ship's first half.
                        lines.append(parts[0])
                        lines += pending_halves
                        pending_halves = [parts[1]]
                    else:
                        lines += parts
        if lines:
            out.send(lines)
            sent_sentences += len(lines)
            sent_bytes += sum(len(x) for x in lines)
            if log:
                log.writelines(lines)
        if now >= next_print:
            next_print += 1.0
            print(json.dumps({'t': round(elapsed, 1), 'sentences': sent_sentences, 'bytes': sent_bytes,
                              'messages': {str(k): v for k, v in sorted(counts.items())},
                              'silent': sum(1 for t in targets if t.quiet), 'mmsis': next_mmsi}), flush=True)
        time.sleep(0.02)
    if pending_halves:
        out.send(pending_halves)
        sent_sentences += len(pending_halves)
    print(json.dumps({'done': True, 'seconds': round(time.monotonic() - start, 1), 'sentences': sent_sentences,
                      'bytes': sent_bytes, 'messages': {str(k): v for k, v in sorted(counts.items())},
                      'targets': len(targets), 'mmsis': next_mmsi}), flush=True)
    if log:
        log.close()
    return 0


if __name__ == '__main__':
    sys.exit(main())

#!/usr/bin/python3
"""Writes sky_reference.txt: sun and moon rises and sets and moon phases
computed with PyEphem (Debian package python3-ephem), the reference the
engine's low-precision sky routines are checked against.

Line formats:
  site NAME LAT LON FROM TO          (unix seconds, window of the events below)
  event KIND UNIXTIME                (KIND: sunrise sunset moonrise moonset)
  phase KIND UNIXTIME                (KIND: new first full last)
"""
import ephem

EPOCH = ephem.Date('1970/1/1')

def unix(d):
    return int(round((float(d) - float(EPOCH)) * 86400.0))

SITES = [
    ('plymouth', 50.37, -4.14),
    ('sanfrancisco', 37.80, -122.42),
    ('tromso', 69.65, 18.96),
]
WINDOWS = [('2024/3/1', '2024/3/8'), ('2031/10/10', '2031/10/17')]

out = []
for name, lat, lon in SITES:
    for a, b in WINDOWS:
        start, end = ephem.Date(a), ephem.Date(b)
        out.append('site %s %.4f %.4f %d %d' % (name, lat, lon, unix(start), unix(end)))
        obs = ephem.Observer()
        obs.lat, obs.lon, obs.elevation = str(lat), str(lon), 0
        events = []
        for body, rise, sett in ((ephem.Sun(), 'sunrise', 'sunset'),
                                 (ephem.Moon(), 'moonrise', 'moonset')):
            for fn, kind in ((obs.next_rising, rise), (obs.next_setting, sett)):
                obs.date = start
                while True:
                    try:
                        t = fn(body)
                    except (ephem.AlwaysUpError, ephem.NeverUpError):
                        break
                    if t >= end:
                        break
                    events.append((unix(t), kind))
                    obs.date = ephem.Date(t + ephem.minute)
        for t, kind in sorted(events):
            out.append('event %s %d' % (kind, t))

d = ephem.Date('2024/1/1')
end = ephem.Date('2025/1/1')
phases = []
for fn, kind in ((ephem.next_new_moon, 'new'), (ephem.next_first_quarter_moon, 'first'),
                 (ephem.next_full_moon, 'full'), (ephem.next_last_quarter_moon, 'last')):
    t = fn(d)
    while t < end:
        phases.append((unix(t), kind))
        t = fn(ephem.Date(t + ephem.hour))
out.append('phases %d %d' % (unix(d), unix(end)))
for t, kind in sorted(phases):
    out.append('phase %s %d' % (kind, t))

with open(__file__.replace('make_sky_reference.py', 'sky_reference.txt'), 'w') as f:
    f.write('\n'.join(out) + '\n')

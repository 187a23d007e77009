"""Small helpers for writing the Rotorstrike scenery SVGs.

Everything here emits plain SVG that the nanosvg rasteriser in SDL2_image
understands: paths, rects, circles, ellipses, groups with transforms and
linear/radial gradients declared in <defs>.  No text, filters, masks,
clip paths, patterns, <use> or CSS.
"""
import math
import random


def hx(c):
    c = c.lstrip('#')
    return tuple(int(c[i:i + 2], 16) for i in (0, 2, 4))


def mix(a, b, t):
    a, b = hx(a), hx(b)
    return '#%02x%02x%02x' % tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


def f(v):
    """Compact number formatting."""
    s = '%.1f' % v if abs(v) < 20 else '%.0f' % v
    if s.endswith('.0'):
        s = s[:-2]
    if s == '-0':
        s = '0'
    return s


class Periodic:
    """Smooth 1-D value noise that repeats exactly every `period` units."""

    def __init__(self, rng, period, knots, octaves=3, gain=0.5):
        self.period = period
        self.layers = []
        amp = 1.0
        n = knots
        for _ in range(octaves):
            self.layers.append((amp, n, [rng.uniform(-1, 1) for _ in range(n)]))
            amp *= gain
            n *= 2

    def __call__(self, x):
        tot = 0.0
        for amp, n, k in self.layers:
            t = (x % self.period) / self.period * n
            i = int(math.floor(t))
            fr = t - i
            fr = fr * fr * (3 - 2 * fr)
            a = k[i % n]
            b = k[(i + 1) % n]
            tot += amp * (a + (b - a) * fr)
        return tot


def wrapdist(a, b, period):
    d = abs(a - b) % period
    return min(d, period - d)


class SVG:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.defs = []
        self.body = []
        self._gid = 0

    # ---- gradients -------------------------------------------------
    def _stops(self, stops):
        out = []
        for s in stops:
            off, col = s[0], s[1]
            op = s[2] if len(s) > 2 else 1
            if op != 1:
                out.append('<stop offset="%s" stop-color="%s" stop-opacity="%s"/>' % (f(off * 100) + '%', col, '%.2f' % op))
            else:
                out.append('<stop offset="%s" stop-color="%s"/>' % (f(off * 100) + '%', col))
        return ''.join(out)

    def lin(self, stops, x1=0, y1=0, x2=0, y2=1, user=False):
        self._gid += 1
        gid = 'g%d' % self._gid
        if user:
            self.defs.append('<linearGradient id="%s" gradientUnits="userSpaceOnUse" x1="%s" y1="%s" x2="%s" y2="%s">%s</linearGradient>'
                             % (gid, f(x1), f(y1), f(x2), f(y2), self._stops(stops)))
        else:
            pc = lambda v: f(v * 100) + '%'
            self.defs.append('<linearGradient id="%s" x1="%s" y1="%s" x2="%s" y2="%s">%s</linearGradient>'
                             % (gid, pc(x1), pc(y1), pc(x2), pc(y2), self._stops(stops)))
        return 'url(#%s)' % gid

    def rad(self, stops, cx=0.5, cy=0.5, r=0.5, user=False):
        self._gid += 1
        gid = 'g%d' % self._gid
        if user:
            self.defs.append('<radialGradient id="%s" gradientUnits="userSpaceOnUse" cx="%s" cy="%s" r="%s">%s</radialGradient>'
                             % (gid, f(cx), f(cy), f(r), self._stops(stops)))
        else:
            pc = lambda v: f(v * 100) + '%'
            self.defs.append('<radialGradient id="%s" cx="%s" cy="%s" r="%s">%s</radialGradient>'
                             % (gid, pc(cx), pc(cy), pc(r), self._stops(stops)))
        return 'url(#%s)' % gid

    # ---- primitives ------------------------------------------------
    @staticmethod
    def _paint(fill, op=1, stroke=None, sw=None, extra=''):
        s = ' fill="%s"' % (fill if fill else 'none')
        if op != 1:
            s += ' opacity="%.2f"' % op
        if stroke:
            s += ' stroke="%s" stroke-width="%s"' % (stroke, f(sw or 1))
        return s + extra

    def add(self, raw):
        self.body.append(raw)

    def rect(self, x, y, w, h, fill, op=1, rx=0, out=None):
        r = ' rx="%s"' % f(rx) if rx else ''
        (out if out is not None else self.body).append(
            '<rect x="%s" y="%s" width="%s" height="%s"%s%s/>' % (f(x), f(y), f(w), f(h), r, self._paint(fill, op)))

    def circle(self, x, y, r, fill, op=1, out=None, stroke=None, sw=None):
        (out if out is not None else self.body).append(
            '<circle cx="%s" cy="%s" r="%s"%s/>' % (f(x), f(y), f(r), self._paint(fill, op, stroke, sw)))

    def ellipse(self, x, y, rx, ry, fill, op=1, out=None):
        (out if out is not None else self.body).append(
            '<ellipse cx="%s" cy="%s" rx="%s" ry="%s"%s/>' % (f(x), f(y), f(rx), f(ry), self._paint(fill, op)))

    def path(self, d, fill, op=1, stroke=None, sw=None, out=None, extra=''):
        (out if out is not None else self.body).append('<path d="%s"%s/>' % (d, self._paint(fill, op, stroke, sw, extra)))

    def line(self, x1, y1, x2, y2, stroke, sw=1, op=1, out=None, extra=''):
        o = ' opacity="%.2f"' % op if op != 1 else ''
        (out if out is not None else self.body).append(
            '<line x1="%s" y1="%s" x2="%s" y2="%s" stroke="%s" stroke-width="%s"%s%s/>'
            % (f(x1), f(y1), f(x2), f(y2), stroke, f(sw), o, extra))

    def group(self, items, tx=0, ty=0, op=1, scale=None):
        t = ''
        if tx or ty or scale:
            t = ' transform="translate(%s %s)%s"' % (f(tx), f(ty), (' scale(%s)' % scale) if scale else '')
        o = ' opacity="%.2f"' % op if op != 1 else ''
        self.body.append('<g%s%s>%s</g>' % (t, o, ''.join(items)))

    def wrapped(self, items, x, extent, ty=0, op=1, period=None, scale=None):
        """Place a group at x (local origin), repeating it one period left or
        right when it would cross the tile edges."""
        W = period or self.w
        self.group(items, x, ty, op, scale)
        if x - extent < 0:
            self.group(items, x + W, ty, op, scale)
        if x + extent > W:
            self.group(items, x - W, ty, op, scale)

    def save(self, fn):
        s = ('<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">'
             % (self.w, self.h, self.w, self.h))
        if self.defs:
            s += '<defs>' + ''.join(self.defs) + '</defs>'
        s += '\n'.join(self.body) + '</svg>\n'
        with open(fn, 'w') as fh:
            fh.write(s)
        return len(s)


def poly_d(pts, close=True):
    out = 'M' + ' '.join('%s %s' % (f(x), f(y)) for x, y in pts[:1])
    if len(pts) > 1:
        out += 'L' + ' '.join('%s %s' % (f(x), f(y)) for x, y in pts[1:])
    return out + ('Z' if close else '')


def silhouette_d(hfun, W, bottom, step=8, x0=0):
    """Closed path under the curve y=hfun(x) from x=0..W down to `bottom`.
    hfun must be periodic in W so the edges match."""
    pts = [(x0, bottom)]
    n = int(math.ceil(W / step))
    for i in range(n + 1):
        x = min(W, i * step)
        pts.append((x0 + x, hfun(x)))
    pts.append((x0 + W, bottom))
    return poly_d(pts)


def band_d(top, bot, W, step=8):
    """Closed path between two periodic curves."""
    n = int(math.ceil(W / step))
    xs = [min(W, i * step) for i in range(n + 1)]
    pts = [(x, top(x)) for x in xs] + [(x, bot(x)) for x in reversed(xs)]
    return poly_d(pts)


def peaks_fun(rng, W, n, base, hmin, hmax, wmin, wmax, noise_amp=6, sharp=1.3, knots=24, bell=False):
    peaks = []
    for i in range(n):
        cx = (i + rng.uniform(0.15, 0.85)) * W / n
        peaks.append((cx, rng.uniform(hmin, hmax), rng.uniform(wmin, wmax)))
    nz = Periodic(rng, W, knots, 3)

    def h(x):
        best = 0
        for cx, ph, pw in peaks:
            d = wrapdist(x, cx, W)
            if d < pw:
                t = 1 - d / pw
                v = ph * (0.5 - 0.5 * math.cos(math.pi * t)) if bell else ph * (t ** sharp)
                best = max(best, v)
        return base - best + noise_amp * nz(x)
    return h, peaks


def canopy_fun(hfun, W, count, r, count2=None, r2=None):
    """Adds a row of round tree-crown bumps on top of a periodic ridge."""
    p = W / count
    p2 = W / count2 if count2 else None

    def h(x):
        u = ((x % p) / p) * 2 - 1
        v = r * math.sqrt(max(0.0, 1 - u * u))
        if p2:
            u2 = (((x + p2 * 0.37) % p2) / p2) * 2 - 1
            v = max(v, r2 * math.sqrt(max(0.0, 1 - u2 * u2)))
        return hfun(x) - v
    return h
